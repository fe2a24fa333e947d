// Decoding rows for the link finder and keeping the screen's links current
// row by row.
#include "session/screen_links.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "render/painter.h"

namespace {

// Marks every row joined to a marked one, along the joins `runsOn` gives.
void SpreadAlongJoins(std::vector<std::uint8_t>& marked, const std::vector<std::uint8_t>& runsOn) {
    const int rows = static_cast<int>(marked.size());
    for (int r = 0; r + 1 < rows; ++r)
        if (runsOn[r] && marked[r]) marked[r + 1] = true;
    for (int r = rows - 2; r >= 0; --r)
        if (runsOn[r] && marked[r + 1]) marked[r] = true;
}

}  // namespace

RowChars DecodeRow(const ScreenBuffer& screen, int row, const PairStarts& starts, const PaletteColours& palette) {
    RowChars chars;
    chars.cols = screen.Cols();
    for (const RowCharacter& c : RowCharacters(screen, row, starts)) {
        // The right half of a split character belongs to the row above's link, if any.
        if (c.part == CharacterPart::RightHalf || chars.count == chars.cols) continue;
        const bool hidden = !GlyphVisible(screen.attr[row][c.col], palette);
        chars.chars[chars.count++] = {c.code, static_cast<std::uint8_t>(c.col),
                                      static_cast<std::uint8_t>(std::min(c.cells, 2)), hidden};
    }
    return chars;
}

RowChars DecodeRow(const ScreenBuffer& screen, int row, const PaletteColours& palette) {
    return DecodeRow(screen, row, FindPairStarts(screen), palette);
}

namespace {

// A kept row put back into row 0 of a screen of its own, as wide as the row
// and in its encoding, so that the row text reads it as it reads the screen.
const ScreenBuffer& KeptRowScreen(const KeptRow& row) {
    static thread_local std::unique_ptr<ScreenBuffer> scratch;
    const int cols = std::max<int>(ScreenCols, static_cast<int>(row.cells.size()));
    if (!scratch || scratch->Cols() < cols) scratch = std::make_unique<ScreenBuffer>(cols, ScreenRows);
    SetEncoding(*scratch, row.encoding);
    PutRow(*scratch, 0, row);
    return *scratch;
}

}  // namespace

RowChars DecodeKeptRow(const KeptRow& row, const PaletteColours& palette) {
    return DecodeRow(KeptRowScreen(row), 0, palette);
}

std::vector<RowCharacter> KeptRowCharacters(const KeptRow& row) { return RowCharacters(KeptRowScreen(row), 0); }

ScreenLinks::ScreenLinks() { Reset(ScreenRows, ScreenCols); }

void ScreenLinks::Reset(int rowsNow, int colsNow) {
    rowCount = rowsNow;
    colCount = colsNow;
    const auto cells = static_cast<std::size_t>(rowsNow) * static_cast<std::size_t>(colsNow);
    shown.assign(cells, 0);
    hidden.assign(cells, 0);
    shownLength.assign(static_cast<std::size_t>(rowsNow), -1);
    rows.assign(static_cast<std::size_t>(rowsNow), RowChars{});
    runsOn.assign(static_cast<std::size_t>(rowsNow), 0);
    linksFrom.assign(static_cast<std::size_t>(rowsNow), {});
}

void ScreenLinks::Update(const ScreenBuffer& screen, const RowSet& changed) {
    const bool resized = screen.Rows() != rowCount || screen.Cols() != colCount;
    if (resized) Reset(screen.Rows(), screen.Cols());
    std::vector<std::uint8_t> dirty(static_cast<std::size_t>(rowCount), 0);
    std::vector<std::uint8_t> hiddenNow(static_cast<std::size_t>(colCount), 0);
    bool anyChanged = false;
    // A row reads anew when its pairs begin elsewhere or the half of a split
    // character at either end changed, even if its own cells did not.
    const PairStarts starts = FindPairStarts(screen);
    RowSet joined;
    for (int r = 0; r < rowCount; ++r) {
        const bool endChanged = r + 1 < rowCount && (starts[r + 1] != shownStarts[r + 1] ||
                                                     (starts[r + 1] == 1 && changed.Has(r + 1)));
        const bool startChanged = starts[r] != shownStarts[r] || (starts[r] == 1 && changed.Has(r - 1));
        if (endChanged || startChanged) joined.Add(r);
    }
    shownStarts = starts;
    for (int r = 0; r < rowCount; ++r) {
        if (!resized && !changed.Has(r) && !joined.Has(r)) continue;
        const std::string_view text = RowText(screen, r);
        const int length = static_cast<int>(text.size());
        for (int c = 0; c < length; ++c) hiddenNow[c] = !GlyphVisible(screen.attr[r][c], palette);
        std::uint8_t* const shownRow = shown.data() + static_cast<std::ptrdiff_t>(r) * colCount;
        std::uint8_t* const hiddenRow = hidden.data() + static_cast<std::ptrdiff_t>(r) * colCount;
        // Byte cells say all a row shows; UTF-8 and GB18030 cells keep characters beside them.
        if (!screen.encoding.KeepsCharacters() && !joined.Has(r) && length == shownLength[r] && std::memcmp(shownRow, text.data(), text.size()) == 0 &&
            std::equal(hiddenNow.begin(), hiddenNow.begin() + length, hiddenRow))
            continue;
        std::memcpy(shownRow, text.data(), text.size());
        std::copy(hiddenNow.begin(), hiddenNow.begin() + length, hiddenRow);
        shownLength[r] = length;
        rows[r] = DecodeRow(screen, r, starts, palette);
        dirty[r] = anyChanged = true;
    }
    rowsSearched = 0;
    if (!anyChanged) return;
    // A link that ran across a changed row, before or now, is found again whole.
    SpreadAlongJoins(dirty, runsOn);
    for (int r = 0; r + 1 < rowCount; ++r) runsOn[r] = LinkRunsOn(rows[r], rows[r + 1]);
    SpreadAlongJoins(dirty, runsOn);
    for (int first = 0; first < rowCount;) {
        int last = first;
        while (runsOn[last]) ++last;  // the last row's runsOn stays false
        if (std::any_of(dirty.begin() + first, dirty.begin() + last + 1, [](std::uint8_t d) { return d != 0; })) {
            for (int r = first; r <= last; ++r) linksFrom[r].clear();
            const int count = last - first + 1;
            for (Link& link : FindLinks(std::span<const RowChars>(rows.data() + first, static_cast<std::size_t>(count)), first))
                linksFrom[link.spans.front().row].push_back(std::move(link));
            rowsSearched += count;
        }
        first = last + 1;
    }
}

const Link* ScreenLinks::LinkAt(CellPos cell) const {
    // A link starts on the cell's row or, running on, on a row above it.
    if (cell.row < 0 || cell.row >= rowCount) return nullptr;
    for (int r = cell.row; r >= 0; --r) {
        for (const Link& link : linksFrom[r])
            for (const LinkSpan& span : link.spans)
                if (span.row == cell.row && cell.col >= span.first && cell.col < span.end) return &link;
        if (r > 0 && !runsOn[r - 1]) break;
    }
    return nullptr;
}

// Copies, ordered by starting row, which stay valid after the next Update.
std::vector<Link> ScreenLinks::All() const {
    std::vector<Link> links;
    for (const auto& fromRow : linksFrom) links.insert(links.end(), fromRow.begin(), fromRow.end());
    return links;
}
