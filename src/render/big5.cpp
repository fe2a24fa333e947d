// Big5 (code page 950) <-> Unicode through the C library's iconv, with the
// pair table the painter reads on every render. Knows nothing of the screen
// or of drawing.
#include "render/big5.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>

namespace {

const QString& QuestionMark() {
    static const QString mark = QStringLiteral("?");
    return mark;
}

// Converts one pair; the pair counts only if both bytes make exactly one
// character (glibc turns some lone bytes such as 0x80 into a character of
// their own, so a two-character result means the pair is not one character).
QString ConvertPair(iconv_t cd, unsigned char lead, unsigned char trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char16_t out[4] = {};
    char* inPtr = in;
    size_t inLeft = sizeof in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return QuestionMark();
    const auto units = static_cast<qsizetype>((sizeof out - outLeft) / sizeof(char16_t));
    QString text(reinterpret_cast<const QChar*>(out), units);
    const bool oneCharacter = units == 1 ? !text[0].isSurrogate()
                                         : units == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate();
    return oneCharacter ? text : QuestionMark();
}

// The pairs of one lead byte, converted together the first time any of them
// is asked for.
struct LeadRow {
    std::once_flag filled;
    std::array<QString, 256> text;
};

std::array<LeadRow, 128>& PairTable() {
    static std::array<LeadRow, 128> table;
    return table;
}

}  // namespace

const QString& Big5PairText(unsigned char lead, unsigned char trail) {
    if (lead < 0x80)
        return QuestionMark();
    LeadRow& row = PairTable()[lead - 0x80];
    std::call_once(row.filled, [&row, lead] {
        iconv_t cd = iconv_open("UTF-16LE", "CP950");
        for (int t = 0; t < 256; ++t)
            row.text[t] = cd == reinterpret_cast<iconv_t>(-1) ? QuestionMark()
                                                              : ConvertPair(cd, lead, static_cast<unsigned char>(t));
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    });
    return row.text[trail];
}

QString Big5ToUnicode(std::string_view bytes) {
    QString result;
    result.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const int width = CharWidthAt(bytes, i);
        if (b < 0x80)
            result += QChar(b);
        else if (width == 2)
            result += Big5PairText(b, static_cast<unsigned char>(bytes[i + 1]));
        else
            result += QuestionMark();
        i += static_cast<size_t>(width);
    }
    return result;
}

std::string UnicodeToCp950(const QString& text) {
    std::string result;
    iconv_t cd = iconv_open("CP950", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return result;
    result.reserve(static_cast<size_t>(text.size()) * 2);
    const QChar* units = text.constData();
    qsizetype i = 0;
    while (i < text.size()) {
        // One character at a time, so that one CP950 lacks becomes exactly one "?".
        const qsizetype len = (units[i].isHighSurrogate() && i + 1 < text.size() && units[i + 1].isLowSurrogate()) ? 2 : 1;
        char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(units + i));
        size_t inLeft = static_cast<size_t>(len) * sizeof(QChar);
        char out[8];
        char* outPtr = out;
        size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
            result += '?';
        else
            result.append(out, static_cast<size_t>(outPtr - out));
        i += len;
    }
    iconv_close(cd);
    return result;
}
