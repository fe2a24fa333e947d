// Decoding rows for the link finder and keeping the screen's links current
// row by row.
#include "session/screen_links.h"

#include <algorithm>
#include <cstring>

#include "render/big5.h"
#include "render/painter.h"

namespace {

// Marks every row joined to a marked one, along the joins `runsOn` gives.
void SpreadAlongJoins(bool (&marked)[ScreenRows], const bool (&runsOn)[ScreenRows]) {
    for (int r = 0; r + 1 < ScreenRows; ++r)
        if (runsOn[r] && marked[r]) marked[r + 1] = true;
    for (int r = ScreenRows - 2; r >= 0; --r)
        if (runsOn[r] && marked[r + 1]) marked[r] = true;
}

char32_t FirstCharacter(const QString& text) {
    if (text.isEmpty()) return U'\uFFFD';
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

}  // namespace

RowChars DecodeRow(std::string_view shown, std::span<const CellAttr> attrs, const PaletteColours& palette) {
    RowChars row;
    for (std::size_t i = 0; i < shown.size() && row.count < ScreenCols;) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        const int width = CharWidthAt(shown, i);
        char32_t code = byte;
        if (width == 2) {
            const QString& text = Big5PairText(byte, static_cast<unsigned char>(shown[i + 1]));
            code = FirstCharacter(text);
        } else if (byte >= 0x80) {
            code = U'\uFFFD';  // a lone lead byte
        }
        const bool hidden = i < attrs.size() && !GlyphVisible(attrs[i], palette);
        row.chars[row.count++] = {code, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(width), hidden};
        i += static_cast<std::size_t>(width);
    }
    return row;
}

RowChars DecodeRow(const ScreenBuffer& screen, int row, const PaletteColours& palette) {
    const std::string_view text = RowText(screen, row);
    return DecodeRow(text, std::span<const CellAttr>(screen.attr[row], text.size()), palette);
}

ScreenLinks::ScreenLinks() { std::fill(std::begin(shownLength), std::end(shownLength), -1); }

void ScreenLinks::Update(const ScreenBuffer& screen, std::uint32_t changed) {
    bool dirty[ScreenRows] = {};
    bool anyChanged = false;
    for (int r = 0; r < ScreenRows; ++r) {
        if (!(changed >> r & 1u)) continue;
        const std::string_view text = RowText(screen, r);
        const int length = static_cast<int>(text.size());
        bool hiddenNow[ScreenCols] = {};
        for (int c = 0; c < length; ++c) hiddenNow[c] = !GlyphVisible(screen.attr[r][c], palette);
        if (length == shownLength[r] && std::memcmp(shown[r], text.data(), text.size()) == 0 &&
            std::equal(hiddenNow, hiddenNow + length, hidden[r]))
            continue;
        std::memcpy(shown[r], text.data(), text.size());
        std::copy(hiddenNow, hiddenNow + length, hidden[r]);
        shownLength[r] = length;
        rows[r] = DecodeRow(screen, r, palette);
        dirty[r] = anyChanged = true;
    }
    rowsSearched = 0;
    if (!anyChanged) return;
    // A link that ran across a changed row, before or now, is found again whole.
    SpreadAlongJoins(dirty, runsOn);
    for (int r = 0; r + 1 < ScreenRows; ++r) runsOn[r] = LinkRunsOn(rows[r], rows[r + 1]);
    SpreadAlongJoins(dirty, runsOn);
    for (int first = 0; first < ScreenRows;) {
        int last = first;
        while (runsOn[last]) ++last;  // runsOn[23] stays false
        if (std::any_of(dirty + first, dirty + last + 1, [](bool d) { return d; })) {
            for (int r = first; r <= last; ++r) linksFrom[r].clear();
            const int count = last - first + 1;
            for (Link& link : FindLinks(std::span<const RowChars>(rows + first, static_cast<std::size_t>(count)), first))
                linksFrom[link.spans.front().row].push_back(std::move(link));
            rowsSearched += count;
        }
        first = last + 1;
    }
}

const Link* ScreenLinks::LinkAt(CellPos cell) const {
    // A link starts on the cell's row or, running on, on a row above it.
    for (int r = cell.row; r >= 0; --r) {
        for (const Link& link : linksFrom[r])
            for (const LinkSpan& span : link.spans)
                if (span.row == cell.row && cell.col >= span.first && cell.col < span.end) return &link;
        if (r > 0 && !runsOn[r - 1]) break;
    }
    return nullptr;
}

std::vector<Link> ScreenLinks::All() const {
    std::vector<Link> links;
    for (const auto& fromRow : linksFrom) links.insert(links.end(), fromRow.begin(), fromRow.end());
    return links;
}
