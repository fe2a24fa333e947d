// The history's ring of rows: a full ring reuses the slot (and the cells'
// storage) of the row it drops, so a flood allocates nothing once full.
#include "session/scrollback_history.h"

#include <algorithm>

ScrollbackHistory::ScrollbackHistory(int bound) : bound(std::max(bound, 0)) {}

void ScrollbackHistory::SetBound(int rows) {
    rows = std::max(rows, 0);
    if (rows == bound) return;
    std::vector<KeptRow> kept;
    const int keep = std::min(size, rows);
    kept.reserve(static_cast<std::size_t>(keep));
    for (int i = size - keep; i < size; ++i) kept.push_back(Row(i));
    ring = std::move(kept);
    first = 0;
    size = keep;
    bound = rows;
}

void ScrollbackHistory::Push(const ScreenBuffer& screen, std::int32_t row) {
    if (bound == 0) return;
    KeptRow* slot = nullptr;
    if (static_cast<int>(ring.size()) < bound) {
        ring.emplace_back();
        slot = &ring.back();
        ++size;
    } else {
        slot = &ring[first];  // the oldest goes
        first = (first + 1) % ring.size();
    }
    KeepRowInto(screen, row, *slot);
}

void ScrollbackHistory::Clear() {
    ring.clear();
    first = 0;
    size = 0;
}

std::size_t ScrollbackHistory::Bytes() const {
    std::size_t bytes = ring.capacity() * sizeof(KeptRow);
    for (const KeptRow& row : ring)
        bytes += row.cells.capacity() * sizeof(KeptCell) + row.characters.capacity() * sizeof(char32_t);
    return bytes;
}
