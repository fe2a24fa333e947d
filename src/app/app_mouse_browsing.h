// Mouse browsing: what a click on the screen does to a board's lists, menus
// and article reader, and the pointer that says so beforehand. Keys are the ones the
// arrow and page keys send. Knows nothing of windows or the connection.
#pragma once

#include <QCursor>
#include <cstdint>
#include <string>

#include "session/selection.h"
#include "terminal/screen_buffer.h"

enum class BrowseAction {
    None,      // a blank row, a header or art outside the list: the click does nothing
    Enter,     // a row of the list: move the host's cursor row there, then Right
    Back,      // Left
    PageUp,
    PageDown,
};

// Columns at the left whose click goes back.
inline constexpr int BrowseBackColumns = 6;
// Rows at the top whose click pages up; the bottom row pages down.
inline constexpr int BrowsePageUpRows = 2;

// Whether the last row is the article reader's footer (the default form's):
// the host parks its cursor there, and a click pages instead.
bool ShowsReader(const ScreenBuffer& screen);
// The rows of the list the host's cursor is in: the run of
// rows around the cursor's row that start like it, at about its column, the
// selection mark left out.
RowSet ListRows(const ScreenBuffer& screen);

BrowseAction BrowseActionAt(const ScreenBuffer& screen, CellPos cell);
// The bytes a click on `cell` sends, from the host's cursor row.
std::string BrowseKeys(const ScreenBuffer& screen, CellPos cell);
// The pointer over a cell that shows what its click does.
QCursor BrowsePointer(BrowseAction action);
