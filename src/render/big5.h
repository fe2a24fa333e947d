// The screen's text for Qt: Big5-UAO pairs as the painter's glyph strings
// (converted once, then cached) and QString <-> the code points the
// encodings take. The encodings themselves are src/encoding's.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

#include "encoding/encoding.h"

// Bytes the character at `i` takes as the screen pairs them: a byte of 0x80
// or above takes the next byte as its trail, whatever it is; at the end of
// the bytes it stands alone.
inline int CharWidthAt(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]) >= 0x80 && i + 1 < bytes.size() ? 2 : 1;
}

// The glyph text for one double-byte pair, converted once and then cached:
// the UAO table's character, else code page 950's, else "?".
const QString& Big5PairText(unsigned char lead, unsigned char trail);

// Bytes as the painter pairs them, in Big5-UAO.
QString Big5ToUnicode(std::string_view bytes);

// Unicode text to the bytes a Big5-UAO board reads; `unmappable`, when
// given, counts the characters that went out as "?" for want of a code.
std::string UnicodeToBig5Uao(const QString& text, int* unmappable = nullptr);

// The code points of `text`; a lone surrogate stays as it is, so that an
// encoding counts it as a character it cannot carry.
std::u32string CodePoints(const QString& text);
