// Big5 (Windows code page 950) <-> Unicode through the C library's iconv.
// Host bytes stay bytes everywhere else; only glyph drawing, copying text
// off the screen and sending typed text convert.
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

// The glyph text for one double-byte pair, converted once and then cached;
// "?" when the pair does not convert.
const QString& Big5PairText(unsigned char lead, unsigned char trail);

// Bytes as the painter pairs them (a byte >= 0x80 takes the next byte as its
// trail), each pair through Big5PairText, bytes below 0x80 as themselves,
// a lone byte >= 0x80 as "?".
QString Big5ToUnicode(std::string_view bytes);

// Unicode text to CP950 bytes; a character CP950 cannot represent becomes "?".
std::string UnicodeToCp950(const QString& text);
