// Mouse browsing: what a click on the screen does to a board's lists and
// menus, and the pointer that says so beforehand. Keys are the ones the
// arrow and page keys send. Knows nothing of windows or the connection.
#pragma once

#include <QCursor>
#include <string>

#include "session/selection.h"
#include "terminal/screen_buffer.h"

enum class BrowseAction {
    None,      // a blank row: the click does nothing
    Enter,     // move the host's cursor row to the clicked row, then Right
    Back,      // Left
    PageUp,
    PageDown,
};

// Columns at the left whose click goes back.
inline constexpr int BrowseBackColumns = 6;
// Rows at the top whose click pages up; the bottom row pages down.
inline constexpr int BrowsePageUpRows = 2;

BrowseAction BrowseActionAt(const ScreenBuffer& screen, CellPos cell);
// The bytes a click on `cell` sends, from the host's cursor row.
std::string BrowseKeys(const ScreenBuffer& screen, CellPos cell);
// The pointer over a cell that shows what its click does.
QCursor BrowsePointer(BrowseAction action);
