// The host hears of a dragged window's size at most once per 100 ms, and
// the last size always: offers at given times, on a clock of the test's own.
#include "session/window_size_pacer.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace {

// Times are plain numbers handed to the pacer, so no test here waits for a real clock.
struct Step {
    std::int64_t atMs;
    std::optional<WindowSize> offer;  // none: the pacer's timer fires
};

struct Sent {
    std::int64_t atMs;
    WindowSize size;
    // EXPECT_EQ on the vectors below needs this; it compares the time as well as the size.
    friend bool operator==(const Sent&, const Sent&) = default;
};
void PrintTo(const Sent& s, std::ostream* os) { *os << s.size.cols << "x" << s.size.rows << " at " << s.atMs; }

struct PacerCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Sent> sent;
};
void PrintTo(const PacerCase& c, std::ostream* os) { *os << c.name; }

// In the long drag, 102 columns offered at 120 is replaced by 103 at 170, so only the latter goes
// at 200. A timer that fires at 99 gets nothing, but the size stays waiting and goes at 100.
const PacerCase PacerCases[] = {
    {"FirstSizeGoesAtOnce", {{0, WindowSize{100, 40}}}, {{0, {100, 40}}}},
    {"SizesFarApartEachGoAtOnce", {{0, WindowSize{100, 40}}, {150, WindowSize{110, 42}}, {400, WindowSize{120, 44}}},
     {{0, {100, 40}}, {150, {110, 42}}, {400, {120, 44}}}},
    {"ADragSendsTheLastSizeWhenTheIntervalIsUp",
     {{0, WindowSize{100, 40}}, {10, WindowSize{101, 40}}, {20, WindowSize{102, 41}}, {90, WindowSize{103, 42}},
      {100, std::nullopt}},
     {{0, {100, 40}}, {100, {103, 42}}}},
    {"ALongDragSendsOncePerInterval",
     {{0, WindowSize{100, 40}}, {50, WindowSize{101, 40}}, {100, std::nullopt}, {120, WindowSize{102, 40}},
      {170, WindowSize{103, 40}}, {200, std::nullopt}, {230, WindowSize{104, 40}}, {300, std::nullopt}},
     {{0, {100, 40}}, {100, {101, 40}}, {200, {103, 40}}, {300, {104, 40}}}},
    {"ATimerThatFiresEarlySendsNothingYet",
     {{0, WindowSize{100, 40}}, {30, WindowSize{101, 40}}, {99, std::nullopt}, {100, std::nullopt}},
     {{0, {100, 40}}, {100, {101, 40}}}},
    {"NothingWaitingSendsNothing", {{0, WindowSize{100, 40}}, {100, std::nullopt}, {500, std::nullopt}},
     {{0, {100, 40}}}},
    {"ASizeExactlyAnIntervalLaterGoesAtOnce", {{0, WindowSize{100, 40}}, {100, WindowSize{90, 30}}},
     {{0, {100, 40}}, {100, {90, 30}}}},
};

class WindowSizePacerTable : public ::testing::TestWithParam<PacerCase> {};

TEST_P(WindowSizePacerTable, SendsAtMostOncePerIntervalAndTheLastAlways) {
    const PacerCase& c = GetParam();
    WindowSizePacer pacer;
    std::vector<Sent> sent;
    for (const Step& step : c.steps) {
        // Offer and Due both return the size to send now, or nothing. An offer that comes too soon
        // is kept for a later Due.
        const std::optional<WindowSize> now = step.offer ? pacer.Offer(*step.offer, step.atMs) : pacer.Due(step.atMs);
        if (now) sent.push_back({step.atMs, *now});
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_FALSE(pacer.DueAt().has_value()) << "the last size went";
    // Checks the spacing apart from the table, so a mistaken expected row cannot hide two sends
    // closer than the interval.
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].atMs - sent[i - 1].atMs, WindowSizePacer::IntervalMs) << "send " << i;
}

INSTANTIATE_TEST_SUITE_P(Drags, WindowSizePacerTable, ::testing::ValuesIn(PacerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowSizePacer, SaysWhenTheWaitingSizeMayGo) {
    WindowSizePacer pacer;
    pacer.Offer({100, 40}, 1000);
    // The first size went at once, so no timer is needed.
    EXPECT_FALSE(pacer.DueAt().has_value());
    pacer.Offer({101, 40}, 1040);
    ASSERT_TRUE(pacer.DueAt().has_value());
    // The interval runs from the last send at 1000, not from the offer at 1040, so the waiting
    // size may go at 1100.
    EXPECT_EQ(*pacer.DueAt(), 1100);
}

}  // namespace
