// Big5-UAO for Qt: the painter's pair cache of glyph strings and the QString
// side of the encodings. The conversions are src/encoding's; this only
// changes the string type.
#include "render/big5.h"

#include <array>
#include <mutex>

namespace {

// The glyph strings of one lead byte, made together the first time any of
// them is asked for.
struct LeadRow {
    std::once_flag filled;
    std::array<QString, 256> text;
};

}  // namespace

const QString& Big5PairText(unsigned char lead, unsigned char trail) {
    static const QString questionMark = QStringLiteral("?");
    if (lead < 0x80) return questionMark;
    static std::array<LeadRow, 128> table;
    LeadRow& row = table[lead - 0x80];
    std::call_once(row.filled, [&row, lead] {
        const Encoding big5;
        for (int t = 0; t < 256; ++t) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(t)};
            const char32_t code = big5.DecodeAt(std::string_view(pair, 2)).code;
            row.text[t] = QString::fromUcs4(&code, 1);
        }
    });
    return row.text[trail];
}

QString Big5ToUnicode(std::string_view bytes) { return QString::fromStdU32String(Encoding().Decode(bytes)); }

std::string UnicodeToBig5Uao(const QString& text, int* unmappable) {
    HostText host = Encoding().Encode(CodePoints(text));
    if (unmappable) *unmappable += host.unmappable;
    return std::move(host.bytes);
}

std::u32string CodePoints(const QString& text) {
    std::u32string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (units[i].isHighSurrogate() && i + 1 < text.size() && units[i + 1].isLowSurrogate()) {
            result += QChar::surrogateToUcs4(units[i], units[i + 1]);
            ++i;
        } else {
            result += units[i].unicode();
        }
    }
    return result;
}
