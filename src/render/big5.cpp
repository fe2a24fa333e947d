// Big5-UAO <-> Unicode: the UAO table first, code page 950 through the C
// library's iconv second, with the pair cache the painter reads on every
// render. Knows nothing of the screen or of drawing.
#include "render/big5.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>

#include "render/uao_table.h"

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
        for (int t = 0; t < 256; ++t) {
            const auto trail = static_cast<unsigned char>(t);
            const int uao = UaoPairIndex(lead, trail);
            if (uao >= 0 && UaoPairCharacters[uao] != 0)
                row.text[t] = QString(QChar(UaoPairCharacters[uao]));
            else
                row.text[t] = cd == reinterpret_cast<iconv_t>(-1) ? QuestionMark() : ConvertPair(cd, lead, trail);
        }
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

namespace {

// The pair to send for each character of the basic plane (lead << 8 | trail),
// 0 for none: the UAO table turned round, then the table's own choices.
const std::array<std::uint16_t, 0x10000>& UaoSendTable() {
    static const auto table = [] {
        auto send = std::make_unique<std::array<std::uint16_t, 0x10000>>();
        send->fill(0);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const int i = UaoPairIndex(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
                if (i >= 0 && UaoPairCharacters[i] != 0 && (*send)[UaoPairCharacters[i]] == 0)
                    (*send)[UaoPairCharacters[i]] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
        for (std::size_t i = 0; i < UaoSendPairCount; ++i)
            (*send)[UaoSendPairs[i].character] = UaoSendPairs[i].big5;
        return send;
    }();
    return *table;
}

}  // namespace

std::string UnicodeToBig5Uao(const QString& text, int* unmappable) {
    std::string result;
    result.reserve(static_cast<size_t>(text.size()) * 2);
    const std::array<std::uint16_t, 0x10000>& uao = UaoSendTable();
    iconv_t cd = iconv_open("CP950", "UTF-16LE");
    const QChar* units = text.constData();
    qsizetype i = 0;
    while (i < text.size()) {
        // One character at a time, so that one that does not convert becomes exactly one "?".
        const qsizetype len = (units[i].isHighSurrogate() && i + 1 < text.size() && units[i + 1].isLowSurrogate()) ? 2 : 1;
        const std::uint16_t pair = len == 1 ? uao[units[i].unicode()] : 0;
        if (pair != 0) {
            result += static_cast<char>(pair >> 8);
            result += static_cast<char>(pair & 0xFF);
            i += len;
            continue;
        }
        char out[8];
        size_t converted = 0;
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(units + i));
            size_t inLeft = static_cast<size_t>(len) * sizeof(QChar);
            char* outPtr = out;
            size_t outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0)
                converted = static_cast<size_t>(outPtr - out);
        }
        // Code page 950 sends some characters as bytes the screen shows as
        // something else (a lone 0x80, pairs the UAO table gives other
        // characters): those go out as "?" too.
        const std::string_view bytes(out, converted);
        if (converted != 0 && Big5ToUnicode(bytes) == QStringView(units + i, len)) {
            result += bytes;
        } else {
            result += '?';
            if (unmappable) ++*unmappable;
        }
        i += len;
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    return result;
}
