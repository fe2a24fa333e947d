// Text to a 32-bit integer the way the connect dialog's port box is read:
// blanks, sign, decimal or "$"/"x"/"0x" hexadecimal, nothing after.
// Knows nothing of windows or connections.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

// The conversion failed; what() is "'<text>' is not a valid integer value".
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Leading blanks are skipped, then an optional "+" or "-", then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X". Decimal
// values must lie in the 32-bit signed range; hexadecimal values up to
// FFFFFFFF are taken as the 32 bits they spell (so "$FFFFFFFF" is -1).
// Throws ConvertError for anything else (UTF-8 text in the message).
std::int32_t StrToInt(std::string_view text);
