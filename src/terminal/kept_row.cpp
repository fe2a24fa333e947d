// Packing screen cells into kept rows and back.
#include "terminal/kept_row.h"

#include <algorithm>

namespace {

std::uint8_t Code(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

KeptCell KeepCell(std::uint8_t byte, const CellAttr& attr) {
    std::uint8_t flags = 0;
    if (attr.bright) flags |= KeptFlags::Bright;
    if (attr.underline) flags |= KeptFlags::Underline;
    if (attr.blink) flags |= KeptFlags::Blink;
    if (attr.reverse) flags |= KeptFlags::Reverse;
    if (attr.conceal) flags |= KeptFlags::Conceal;
    return {byte, Code(attr.fg), Code(attr.bg), flags};
}

CellAttr KeptAttr(const KeptCell& cell) {
    CellAttr attr{cell.fg, cell.bg, (cell.flags & KeptFlags::Bright) ? 1 : 0};
    attr.underline = (cell.flags & KeptFlags::Underline) ? 1 : 0;
    attr.blink = (cell.flags & KeptFlags::Blink) ? 1 : 0;
    attr.reverse = (cell.flags & KeptFlags::Reverse) ? 1 : 0;
    attr.conceal = (cell.flags & KeptFlags::Conceal) ? 1 : 0;
    return attr;
}

KeptRow KeepRow(const ScreenBuffer& screen, std::int32_t row) {
    KeptRow kept;
    KeepRowInto(screen, row, kept);
    return kept;
}

void KeepRowInto(const ScreenBuffer& screen, std::int32_t row, KeptRow& into) {
    const std::int32_t shown = std::clamp(screen.rowLength[row], 0, screen.Cols());
    into.cells.resize(static_cast<std::size_t>(shown));
    for (std::int32_t col = 0; col < shown; ++col) into.cells[col] = KeepCell(screen.text[row][col], screen.attr[row][col]);
    into.continues = screen.rowContinues[row];
}

void PutRow(ScreenBuffer& screen, std::int32_t row, const KeptRow& kept) {
    BlankRow(screen, row);
    const std::int32_t shown = std::min<std::int32_t>(static_cast<std::int32_t>(kept.cells.size()), screen.Cols());
    for (std::int32_t col = 0; col < shown; ++col) {
        screen.text[row][col] = kept.cells[col].byte;
        screen.attr[row][col] = KeptAttr(kept.cells[col]);
    }
    screen.rowLength[row] = shown;
    screen.rowContinues[row] = kept.continues;
    screen.dirty.Mark(row);
}
