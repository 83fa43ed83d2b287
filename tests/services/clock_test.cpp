/*
 * Checks the tick arithmetic, the delays built on it and the moments at which a changed screen is
 * shown. The first tests call tickAt and tickStart_us with plain numbers and need no host. The
 * ClockTest and parameterized tests move the clock of the fixture's host, schedule keys by tick,
 * then compare the host's time and picture count after delaySeconds, waitKeys or keyWaiting. Those
 * tests lean on the arithmetic: they work out the expected wake-up times with tickStart_us. The
 * last test puts in a host of its own to see which rows a picture reports as changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "services/ticks.hpp"
#include "tests/services/services_fixture.hpp"

namespace quendrafel::testing {
namespace {

// tickStart_us(k) must be the first microsecond at which tickAt gives k. The microsecond before it
// must still give k - 1, so there is neither a gap nor an overlap between ticks.
TEST(Ticks, EachTickStartsWhereTheOneBeforeEnds) {
    std::vector<std::uint64_t> ticks;
    for (std::uint64_t k = 0; k < 20000; ++k) {
        ticks.push_back(k);
    }
    for (const std::uint64_t k : {1573040ULL, 1573042ULL, 574160576ULL, 18206512451ULL, 1ULL << 40, 1ULL << 45}) {
        ticks.push_back(k);
    }
    for (const std::uint64_t k : ticks) {
        const std::uint64_t start = tickStart_us(k);
        ASSERT_EQ(tickAt(start), k);
        // Tick 0 has no tick before it, and k - 1 would wrap round to the largest 64-bit value.
        if (k > 0) {
            ASSERT_EQ(tickAt(start - 1), k - 1);
            ASSERT_GT(start, tickStart_us(k - 1));
        }
    }
}

TEST(Ticks, CountTheTimerRateWithoutDrift) {
    // 1193182 / 65536 ticks a second, worked out over whole seconds: a tick
    // of a rounded length would be off by a dozen ticks after a day.
    struct Known {
        std::uint64_t seconds;
        std::uint64_t ticks;
    };
    for (const Known k : {Known{1, 18}, Known{3600, 65543}, Known{86400, 1573042}, Known{864000, 15730426},
                          Known{31536000, 574160576}, Known{1000000000, 18206512451}}) {
        // tickAt rounds down: 3600 s x 18.2065 is 65543.44, so tick 65543 is still running.
        EXPECT_EQ(tickAt(k.seconds * kMicrosecondsPerSecond), k.ticks) << k.seconds << " s";
    }
    EXPECT_EQ(tickAt(0), 0U);
    EXPECT_EQ(tickAt(54924), 0U);  // a tick lasts 54925.4 microseconds
    EXPECT_EQ(tickAt(54926), 1U);
}

TEST(Ticks, AgreeWithTheExactProductOverTheWholeRange) {
    // The 64-bit forms against the exact 128-bit products they replace.
    const auto exactTick = [](std::uint64_t t) {
        return static_cast<std::uint64_t>(static_cast<unsigned __int128>(t) * kTimerHz /
                                          (kTimerDivisor * kMicrosecondsPerSecond));
    };
    const auto exactStart = [](std::uint64_t k) {
        const auto scaled = static_cast<unsigned __int128>(k) * kTimerDivisor * kMicrosecondsPerSecond;
        // Adding kTimerHz - 1 before dividing rounds up, to the first whole microsecond inside the
        // tick. Tick 1 begins at 54925.4, so its start is 54926.
        return static_cast<std::uint64_t>((scaled + kTimerHz - 1) / kTimerHz);
    };
    // The fixed seed makes a failing run repeatable, and the unsigned multiplication below may
    // wrap without harm.
    std::uint64_t state = 12345;
    std::vector<std::uint64_t> times = {0,
                                        1,
                                        kTickDenominator - 1,
                                        kTickDenominator,
                                        kTickDenominator + 1,
                                        UINT64_MAX,
                                        UINT64_MAX - 1,
                                        UINT64_MAX / kTickDenominator * kTickDenominator};
    for (int i = 0; i < 2000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The growing shift spreads the times over all magnitudes: i = 0 keeps 64 bits, i = 63
        // leaves 0 or 1.
        times.push_back(state >> (i % 64));
    }
    const std::uint64_t lastTick = exactTick(UINT64_MAX);
    for (const std::uint64_t t : times) {
        ASSERT_EQ(tickAt(t), exactTick(t)) << t;
        // Ticks past lastTick start later than 64 bits can hold, so the remainder keeps k within
        // those that have a start to compare.
        const std::uint64_t k = t % (lastTick + 1);
        ASSERT_EQ(tickStart_us(k), exactStart(k)) << k;
    }
    // Either side of the first whole period, where the short way ends.
    for (const std::uint64_t k : {kTickNumerator - 1, kTickNumerator, kTickNumerator + 1}) {
        ASSERT_EQ(tickStart_us(k), exactStart(k)) << k;
    }
}

using ClockTest = ServicesTest;

struct DelayCase {
    float seconds;
    std::uint64_t ticks;
};

// GoogleTest finds this by its name and argument type and prints the case with it instead of raw
// bytes.
void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.seconds << " s -> " << c.ticks << " ticks"; }

class DelayTicksTest : public ServicesTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayTicksTest, WaitsSecondsTimesTheFactorRoundedTicks) {
    // The longest case waits a whole day of host time, so the limit is set above that, to three
    // days.
    host.setTimeLimit_us(3ULL * 86400 * kMicrosecondsPerSecond);
    // Starting exactly on a tick's edge means that a delay of n ticks has to end at the start of
    // tick 40 + n, with no part of a tick to allow for.
    host.sleepUntil(tickStart_us(40));
    delaySeconds(GetParam().seconds);
    EXPECT_EQ(currentTick() - 40, GetParam().ticks);
    EXPECT_EQ(host.now_us(), tickStart_us(40 + GetParam().ticks)) << "it returns as the last tick comes";
}

// seconds x 18.20648193359375: 0.1 s is 1.82 ticks, 8192 s exactly 149147.5
// and 24576 s exactly 447442.5, ties that go to the even neighbour.
INSTANTIATE_TEST_SUITE_P(Seconds, DelayTicksTest,
                         ::testing::Values(DelayCase{0, 0}, DelayCase{0.02F, 0}, DelayCase{0.03F, 1},
                                           DelayCase{0.1F, 2}, DelayCase{0.5F, 9}, DelayCase{1, 18},
                                           DelayCase{2.5F, 46}, DelayCase{8192, 149148}, DelayCase{24576, 447442},
                                           DelayCase{86400, 1573040}));

class DelayStartTest : public ServicesTest, public ::testing::WithParamInterface<std::uint64_t> {};

// A delay counts tick changes, not microseconds. 0.1 s is 2 ticks, so a call anywhere in tick 5
// returns at the start of tick 7, after a little more than one tick or as much as two full ones.
TEST_P(DelayStartTest, ATenthOfASecondEndsAtTheSecondTickAfterTheCall) {
    // However far into its tick the call comes.
    const std::uint64_t start = tickStart_us(5) + GetParam();
    ASSERT_EQ(tickAt(start), 5U);
    host.sleepUntil(start);
    delaySeconds(0.1F);
    EXPECT_EQ(host.now_us(), tickStart_us(7));
}

// The last offset is the final microsecond of tick 5, and one more would already be tick 6.
INSTANTIATE_TEST_SUITE_P(OffsetIntoTheTick, DelayStartTest,
                         ::testing::Values(0, 1, 27000, tickStart_us(6) - tickStart_us(5) - 1));

// 0.02 s x 18.2 is 0.36 ticks, which rounds to none, so it has to behave as a delay of 0 does: no
// time passes and the keys are not read.
TEST_F(ClockTest, NoDelayReturnsAtOnce) {
    host.pressAtTick(3, characterKey('a'));
    host.sleepUntil(12345);
    const std::uint64_t reads = host.keyReads();
    delaySeconds(0);
    delaySeconds(0.02F);
    EXPECT_EQ(host.now_us(), 12345U);
    EXPECT_EQ(host.keyReads(), reads);
}

class DelayRangeTest : public ServicesTest, public ::testing::WithParamInterface<float> {};

// The range is checked on the seconds, before rounding. The smallest negative float and the next
// float above 86400 would both round to a tick count that is allowed, yet they must fail. NaN
// compares false with everything, so a check for "below 0 or above 86400" alone would let it
// through.
TEST_P(DelayRangeTest, OutsideZeroTo86400SecondsIsError5) {
    const float seconds = GetParam();
    EXPECT_EQ(fatalCode([=] { delaySeconds(seconds); }), 5);
    EXPECT_EQ(host.now_us(), 0U) << "nothing is waited";
}

INSTANTIATE_TEST_SUITE_P(Seconds, DelayRangeTest,
                         ::testing::Values(-1.0F, -0.001F, -std::numeric_limits<float>::denorm_min(), 86401.0F,
                                           std::nextafter(86400.0F, 1E9F), 1E30F,
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN()));

// 0.5 s is 9 ticks, so the keys of ticks 1 and 4 arrive during the first delay and the one of tick
// 30 does not. The second delay adds 36 ticks and passes it.
TEST_F(ClockTest, KeysPressedDuringADelayWaitInOrder) {
    host.pressAtTick(1, characterKey('a'));
    host.pressAtTick(4, scanKey(kScanLeft));
    host.pressAtTick(30, characterKey('b'));
    delaySeconds(0.5F);
    EXPECT_EQ(pollKey(), "a");
    // The length is given because the text begins with a zero byte, where a plain literal would
    // end.
    EXPECT_EQ(pollKey(), std::string("\0K", 2));
    EXPECT_EQ(pollKey(), "");
    delaySeconds(2);
    EXPECT_EQ(pollKey(), "b");
}

// The 100 frames of 2 ticks would last 200 ticks. Ending below that shows that the loop was left
// from inside a delay, as a normal end with no report.
TEST_F(ClockTest, AClosedWindowEndsTheProgramDuringADelay) {
    host.closeWindowAtTick(10);
    const GameEnd end = runOn(host, [] {
        for (int frame = 0; frame < 100; ++frame) {
            delaySeconds(0.1F);
        }
    });
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(end.report, "");
    EXPECT_TRUE(host.displayClosed());
    EXPECT_LT(currentTick(), 200U);
}

TEST_F(ClockTest, TheScreenIsShownWhenAWaitStartsAndOnlyWhenItChanged) {
    host.keepPictures(true);
    // A value that no present in this test can leave behind, so a missing picture shows up in the
    // comparison.
    std::uint64_t shown_at = UINT64_MAX;
    host.onPresent = [&] { shown_at = host.now_us(); };
    host.sleepUntil(1000);

    drawBox(10, 10, 20, 20, 1);
    delaySeconds(0.1F);
    EXPECT_EQ(host.presents(), 1U);
    EXPECT_EQ(shown_at, 1000U) << "shown before the wait, not after it";
    EXPECT_TRUE(std::equal(host.lastPicture().begin(), host.lastPicture().end(), screen.bits.begin()));

    delaySeconds(0.1F);
    host.pressAtTick(currentTick() + 20, characterKey('k'));
    waitKeys(1);
    EXPECT_EQ(host.presents(), 1U) << "nothing changed";

    setPixel(300, 300, 1);
    host.pressAtTick(currentTick() + 3, characterKey('k'));
    waitKeys(1);
    EXPECT_EQ(host.presents(), 2U);
    // Eight pixels share a byte, the leftmost in the highest bit: 300 / 8 is byte 37 and 300 % 8
    // is 4, so the mask is 0x08.
    EXPECT_EQ(host.lastPicture()[300 * kScreenRowBytes + 300 / 8], 0x80 >> (300 % 8));

    // A pause polls keyWaiting until a key comes: the paused picture shows.
    printText("x");
    host.pressAtTick(currentTick() + 2, characterKey('k'));
    // With an empty body, the time up to the key's tick can pass only inside keyWaiting.
    while (!keyWaiting()) {
    }
    EXPECT_EQ(host.presents(), 3U);
}

TEST_F(ClockTest, NoWaitNoPicture) {
    // Reads that find a key, and waits of no time, leave the picture alone.
    host.pressAtRead(1, characterKey('a'));
    // This leaves a change that has not been shown, so a count of 0 at the end means that the
    // calls below held it back.
    drawBox(0, 0, 5, 5, 1);
    delaySeconds(0);
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(pollKey(), "a");
    EXPECT_EQ(pollKey(), "");
    waitKeys(0);
    EXPECT_EQ(host.presents(), 0U);
}

// A host that records which rows each picture says changed.
class RowRecordingHost final : public Host {
public:
    // Both ends are included: a single changed row has first equal to last.
    struct Rows {
        int first;
        int last;
        bool operator==(const Rows&) const = default;
    };
    std::vector<Rows> shown;

    void present(const Picture& picture) override {
        shown.push_back({picture.firstChangedRow, picture.lastChangedRow});
    }
    void collectKeys(KeySink&) override {}
    std::uint64_t now_us() override { return now_; }
    // Taking the larger value keeps the clock from running backwards when the deadline has already
    // passed.
    void sleepUntil(std::uint64_t deadline_us) override { now_ = std::max(now_, deadline_us); }
    // No key comes from this host, so a wait for input goes straight to its deadline. Returning
    // with the clock unmoved could keep a waiting caller going round for ever.
    void waitForInput(std::uint64_t deadline_us) override { sleepUntil(deadline_us); }
    bool quitRequested() override { return false; }
    void closeDisplay() override {}

private:
    std::uint64_t now_ = 0;
};

void PrintTo(const RowRecordingHost::Rows& rows, std::ostream* out) { *out << rows.first << ".." << rows.last; }

// The steps share one screen and run in order. Each range covers what changed since the picture
// before, so a step that reported older rows again would fail.
TEST(ChangedRows, ThePictureNamesEveryRowThatChanged) {
    RowRecordingHost recorder;
    useHost(recorder);
    setGraphicsMode();
    const Image image = captureImage(0, 0, 20, 20);
    struct Step {
        const char* what;
        std::function<void()> draw;
        RowRecordingHost::Rows rows;
    };
    const std::vector<Step> steps = {
        {"a new host", [] {}, {0, 479}},
        {"a pixel", [] { setPixel(10, 100, 1); }, {100, 100}},
        {"two pixels",
         [] {
             setPixel(10, 50, 1);
             setPixel(600, 400, 1);
         },
         {50, 400}},
        {"a box", [] { drawBox(0, 300, 10, 310, 1); }, {300, 310}},
        {"a clipped box", [] { drawBox(5, 470, 10, 500, 1); }, {470, 479}},
        {"an image", [&] { drawImage(3, 200, image, DrawMode::Xor); }, {200, 220}},
        {"a character",
         [] {
             // Text rows count from 1 and are 16 pixel rows high: row 3 covers (3 - 1) * 16 = 32
             // up to 47.
             setTextCursor(3, 1);
             printText("A");
         },
         {32, 47}},
        {"a scroll",
         [] {
             // Ending the line on text row 29 scrolls 29 rows of 16, pixel rows 0 to 463. The rows
             // below, where the clipped box was drawn, are not reported.
             setTextCursor(29, 1);
             endLine();
         },
         {0, 463}},
        {"a cleared screen", [] { clearScreen(); }, {0, 479}},
    };
    for (const Step& step : steps) {
        step.draw();
        // Drawing alone shows nothing; the start of this wait hands the picture to the recorder.
        delaySeconds(0.1F);
        ASSERT_FALSE(recorder.shown.empty()) << step.what;
        EXPECT_EQ(recorder.shown.back(), step.rows) << step.what;
    }
    // One picture for each step, so none was shown twice or while drawing.
    EXPECT_EQ(recorder.shown.size(), steps.size());
}

}  // namespace
}  // namespace quendrafel::testing
