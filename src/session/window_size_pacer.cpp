// The pacing of window sizes told to the host.
#include "session/window_size_pacer.h"

std::optional<WindowSize> WindowSizePacer::Offer(WindowSize size, std::int64_t nowMs) {
    if (lastSentMs && nowMs - *lastSentMs < IntervalMs) {
        waiting = size;  // a later size replaces one still waiting
        return std::nullopt;
    }
    waiting.reset();
    lastSentMs = nowMs;
    return size;
}

std::optional<WindowSize> WindowSizePacer::Due(std::int64_t nowMs) {
    if (!waiting || nowMs < *DueAt()) return std::nullopt;
    lastSentMs = nowMs;
    return std::exchange(waiting, std::nullopt);
}

std::optional<std::int64_t> WindowSizePacer::DueAt() const {
    if (!waiting) return std::nullopt;
    return *lastSentMs + IntervalMs;
}
