// A page's scroll-back: the rows that scrolled off the top of its screen,
// kept as the screen kept their cells (kept_row.h), with their looks, the
// newest last, up to a bound; the oldest go first. Knows nothing of windows or of decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "terminal/kept_row.h"

class ScrollbackHistory {
public:
    explicit ScrollbackHistory(int bound);

    // Keeps at most `rows` rows from now on; the oldest beyond it go now.
    void SetBound(int rows);
    int Bound() const { return bound; }
    int Size() const { return size; }
    // Row `i`, 0 the oldest kept.
    const KeptRow& Row(int i) const { return ring[(first + static_cast<std::size_t>(i)) % ring.size()]; }

    // A screen row that left: kept, the oldest going when the bound is reached.
    void Push(const ScreenBuffer& screen, std::int32_t row);
    void Clear();

    // The memory the kept rows hold, for the benchmarks.
    std::size_t Bytes() const;

private:
    int bound;
    std::vector<KeptRow> ring;  // grows to the bound, then its slots are reused
    std::size_t first = 0;      // slot of the oldest row
    int size = 0;
};
