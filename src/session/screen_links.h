// The links on the shown screen: each row's bytes decoded into characters
// for the link finder, and the links kept between renders so that only rows
// whose text changed are searched again. Reads a ScreenBuffer; knows nothing
// of widgets or of opening what it finds.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "render/painter.h"
#include "session/selection.h"
#include "encoding/row_text.h"
#include "terminal/kept_row.h"
#include "terminal/link_finder.h"
#include "terminal/screen_buffer.h"

// A shown row of the screen as the row text reads it, each character
// marked where its cells' attributes make it impossible to see in `palette`.
RowChars DecodeRow(const ScreenBuffer& screen, int row, const PairStarts& starts,
                   const PaletteColours& palette = DefaultPalette);
RowChars DecodeRow(const ScreenBuffer& screen, int row, const PaletteColours& palette = DefaultPalette);
// A kept row (history, a captured article) decoded the same way, in the
// encoding of the screen it came from.
RowChars DecodeKeptRow(const KeptRow& row, const PaletteColours& palette = DefaultPalette);
// A kept row's characters as the row text reads them, combining marks included.
std::vector<RowCharacter> KeptRowCharacters(const KeptRow& row);

class ScreenLinks {
public:
    ScreenLinks();

    // Brings the links up to date with the screen, searching again only the
    // rows whose shown bytes differ from the last call and the rows a link
    // could run across into them. Rows outside `changed` are known to be as
    // they were and are not looked at, unless the screen changed its size.
    void Update(const ScreenBuffer& screen, const RowSet& changed = RowSet::All());
    // The colours the screen is drawn in: a cell drawn in its fill's colour
    // belongs to no link. The next Update looks at every row it is given.
    void SetPalette(const PaletteColours& colours) { palette = colours; }

    // The link covering a cell, or nullptr.
    const Link* LinkAt(CellPos cell) const;
    // Every link, in reading order.
    std::vector<Link> All() const;
    // How many rows the last Update searched.
    int RowsSearched() const { return rowsSearched; }

private:
    // Everything forgotten for a screen of this size.
    void Reset(int rows, int cols);

    int rowCount = 0;
    int colCount = 0;
    std::vector<std::uint8_t> shown;   // rowCount x colCount: the bytes last searched
    std::vector<std::uint8_t> hidden;  // likewise, per shown cell: drawn so that it cannot be seen
    std::vector<int> shownLength;
    PairStarts shownStarts{};  // where each row's pairs began when it was last read
    std::vector<RowChars> rows;
    std::vector<std::uint8_t> runsOn;  // runsOn[r]: a link may go on from row r to row r + 1
    std::vector<std::vector<Link>> linksFrom;  // by the row each link starts on
    int rowsSearched = 0;
    PaletteColours palette = DefaultPalette;
};
