// The key table: which key steers which craft how, and the keys that do
// nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"

namespace quendrafel::testing {
namespace {

const KeyPress kRight = scanKey(kScanRight);
const KeyPress kLeft = scanKey(kScanLeft);
const KeyPress kUp = scanKey(kScanUp);
const KeyPress kDown = scanKey(kScanDown);
// Keys that arrive as scan codes, like the arrows, but must not steer.
constexpr std::uint8_t kScanF1 = 59;
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanEnd = 79;

// Pixels a craft moves per frame; a positive dy goes down the screen. The defaults describe a
// craft at rest.
struct Velocity {
    float dx = 0;
    float dy = 0;
};

// A key sequence and the velocities both craft must have once the last key has acted. Checking
// both players in each case also catches a key that steers the wrong craft.
struct KeyCase {
    const char* label;
    // One key in each frame's delay, from the first frame on.
    std::vector<KeyPress> keys;
    Velocity player1;
    Velocity player2;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.label; }

class KeyTable : public GameTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, SetsTheVelocityThatMovesTheCraftFromTheNextFrameOn) {
    const KeyCase& c = GetParam();
    // The start (300, 180) lies far from the limits and from the flag, so in these short runs
    // nothing but the keys changes a velocity or cuts a move short.
    writeLevel("OPEN.LEV", levelBytes({{{15, 9}, 5}, {{30, 18}, 2}}));
    // Two frames follow the last key's frame: one shows the velocity it set, the next shows a
    // further move with it. For three keys the run has 5 frames, and frames 4 and 5 are compared.
    const int last_frame = static_cast<int>(c.keys.size()) + 2;
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel <= static_cast<int>(c.keys.size())) {
            watch.pressDuringDelay(c.keys[static_cast<std::size_t>(shot.frameOfLevel - 1)]);
        }
        if (shot.frameOfLevel == last_frame) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    // A pause would add a second W. The single one is the wait before the level, so this also
    // proves that a capital P is ignored.
    ASSERT_EQ(watch.order, "W" + std::string(static_cast<std::size_t>(last_frame), 'F')) << "no pause";
    const Shot& after = watch.frames[static_cast<std::size_t>(last_frame - 2)];
    const Shot& next = watch.frames[static_cast<std::size_t>(last_frame - 1)];
    EXPECT_EQ(after.craft1.dx, c.player1.dx);
    EXPECT_EQ(after.craft1.dy, c.player1.dy);
    EXPECT_EQ(after.craft2.dx, c.player2.dx);
    EXPECT_EQ(after.craft2.dy, c.player2.dy);
    // The distance between two drawn positions is compared as well as the stored velocity, so a
    // velocity that was set but not applied would fail here. The steps are whole numbers, which
    // floats hold exactly.
    EXPECT_EQ(next.craft1.x - after.craft1.x, c.player1.dx);
    EXPECT_EQ(next.craft1.y - after.craft1.y, c.player1.dy);
    EXPECT_EQ(next.craft2.x - after.craft2.x, c.player2.dx);
    EXPECT_EQ(next.craft2.y - after.craft2.y, c.player2.dy);
}

KeyCase one(const char* label, KeyPress key, Velocity player1, Velocity player2) {
    return KeyCase{label, {key}, player1, player2};
}

const Velocity kRest{0, 0};

// A steering key replaces both components of its craft's velocity. Up after right therefore gives
// (0, -4) and not (3, -4), and left after up gives (-3, 1): sideways flight sinks by 1 a frame. In
// the case with three keys the unused Q comes last, to show that it disturbs neither craft.
INSTANTIATE_TEST_SUITE_P(
    Play, KeyTable,
    ::testing::Values(
        one("RightArrow", kRight, {3, 1}, kRest), one("LeftArrow", kLeft, {-3, 1}, kRest),
        one("UpArrow", kUp, {0, -4}, kRest), one("DownArrow", kDown, {0, 3}, kRest),
        one("LetterC", characterKey('c'), kRest, {3, 1}), one("LetterY", characterKey('y'), kRest, {-3, 1}),
        one("LetterZ", characterKey('z'), kRest, {-3, 1}), one("LetterS", characterKey('s'), kRest, {0, -4}),
        one("LetterX", characterKey('x'), kRest, {0, 3}), one("CapitalC", characterKey('C'), kRest, kRest),
        one("CapitalY", characterKey('Y'), kRest, kRest), one("CapitalZ", characterKey('Z'), kRest, kRest),
        one("CapitalS", characterKey('S'), kRest, kRest), one("CapitalX", characterKey('X'), kRest, kRest),
        one("CapitalPDoesNotPause", characterKey('P'), kRest, kRest),
        // The letters of the arrows' scan codes, typed, are one-character texts.
        one("CapitalM", characterKey('M'), kRest, kRest), one("CapitalH", characterKey('H'), kRest, kRest),
        one("F1", scanKey(kScanF1), kRest, kRest), one("Home", scanKey(kScanHome), kRest, kRest),
        one("End", scanKey(kScanEnd), kRest, kRest), one("Space", characterKey(' '), kRest, kRest),
        KeyCase{"UpAfterRightStopsTheSidewaysMove", {kRight, kUp}, {0, -4}, kRest},
        KeyCase{"SidewaysAfterUpDriftsDown", {kUp, kLeft}, {-3, 1}, kRest},
        KeyCase{"TheSameKeyAgainChangesNothing", {characterKey('c'), characterKey('c')}, kRest, {3, 1}},
        KeyCase{"EachPlayerKeepsItsOwnVelocity", {kDown, characterKey('y'), characterKey('Q')}, {0, 3}, {-3, 1}},
        KeyCase{"AnOtherKeyLeavesTheVelocity", {characterKey('s'), scanKey(kScanF1)}, kRest, {0, -4}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quendrafel::testing
