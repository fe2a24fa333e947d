// Big5 as boards send it (the UAO table, then code page 950 through the C
// library's iconv) <-> Unicode. Host bytes stay bytes everywhere else; only
// glyph drawing, copying text off the screen and sending typed text convert.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

// Bytes the character at `i` takes as the screen pairs them: a byte of 0x80
// or above takes the next byte as its trail, whatever it is; at the end of
// the bytes it stands alone.
inline int CharWidthAt(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]) >= 0x80 && i + 1 < bytes.size() ? 2 : 1;
}

// The glyph text for one double-byte pair, converted once and then cached:
// the UAO table's character, else code page 950's, else "?".
const QString& Big5PairText(unsigned char lead, unsigned char trail);

// Bytes as the painter pairs them (a byte >= 0x80 takes the next byte as its
// trail), each pair through Big5PairText, bytes below 0x80 as themselves,
// a lone byte >= 0x80 as "?".
QString Big5ToUnicode(std::string_view bytes);

// Unicode text to the bytes a board reads: each character through the UAO
// table (which stands in a look-alike for some characters it lacks), else
// code page 950, else "?". Each character becomes ASCII or one Big5 pair,
// never a byte 0xFF; text that Big5ToUnicode gave comes back as bytes that
// show the same text. `unmappable`, when given, counts the characters that
// went out as "?" for want of a code.
std::string UnicodeToBig5Uao(const QString& text, int* unmappable = nullptr);
