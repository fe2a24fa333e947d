// How often the host hears of a new screen size while the window is dragged:
// at most once per interval, and the last size always. Pure: the caller
// gives the time and keeps the timer; knows nothing of Qt or the connection.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

struct WindowSize {
    int cols = 0;
    int rows = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

class WindowSizePacer {
public:
    static constexpr std::int64_t IntervalMs = 100;

    // A new size at `nowMs`: the size to send at once, or none, when one
    // went less than an interval ago; it then waits until DueAt().
    std::optional<WindowSize> Offer(WindowSize size, std::int64_t nowMs);
    // The waiting size, once its time has come at `nowMs`.
    std::optional<WindowSize> Due(std::int64_t nowMs);
    // When the waiting size may go; none when nothing waits.
    std::optional<std::int64_t> DueAt() const;

private:
    std::optional<WindowSize> waiting;
    std::optional<std::int64_t> lastSentMs;
};
