// StrToInt: the integer reading of the port box.
#include "app/app_strtoint.h"

#include <string>

namespace {

[[noreturn]] void Fail(std::string_view text) {
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// Gives -1 for a character that is no digit in `base`: 'a' is 10, which passes in base 16 but not
// in base 10.
int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // "$1F", "x1F" and "0x1F" all read as 31; a lone "0" stays decimal.
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }

    // Decimal may reach 2^31 for "-2147483648"; hexadecimal fills 32 bits.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    const std::size_t firstDigit = i;
    for (; i < text.size(); ++i) {
        const int d = DigitValue(text[i], base);
        if (d < 0) Fail(text);
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Checked after each digit, so the 64-bit value can't wrap however long the text is.
        if (value > limit) Fail(text);
    }
    // Catches "", "-" and "0x", which have no digits.
    if (i == firstDigit) Fail(text);

    const auto bits = static_cast<std::uint32_t>(value);
    // Negating unsigned avoids signed overflow: "-2147483648" keeps the bits 0x80000000.
    // "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}
