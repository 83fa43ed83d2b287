// The bounds step: the limits of the craft's centres, and the frame that
// completes a level, which is not clamped.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"

namespace quendrafel::testing {
namespace {

using Bounds = GameTest;

// One position of player 1's craft before the bounds step and the one expected after it. Player 2
// needs no fields, because the test derives that craft's position from the same x and y.
struct ClampCase {
    float x, y;
    float clampedX, clampedY;
};

// GoogleTest finds this by argument lookup and prints the start position in a failure, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const ClampCase& c, std::ostream* out) { *out << "(" << c.x << ", " << c.y << ")"; }

// Built on the plain parameter fixture and not on GameTest: the test sets the global state by hand
// and calls the step directly, without a level file or the frame loop.
class ClampLimits : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampLimits, KeepBothCentresInsideAndTheVelocitiesAsTheyWere) {
    const ClampCase& c = GetParam();
    // With an object left the step takes the path that clamps. At 0 it would end the level and
    // leave the positions alone.
    objectsLeft = 1;
    levelDone = 0;
    craft1.x = c.x;
    craft1.y = c.y;
    craft1.dx = -3;
    craft1.dy = 1;
    // Player 2 mirrored across the middle of the screen, so both limits of
    // each pair are tried on one of the two.
    craft2.x = 640 - c.x;
    craft2.y = 400 - c.y;
    craft2.dx = 0;
    craft2.dy = -4;
    checkBoundsAndCompletion();

    EXPECT_EQ(levelDone, 0);
    EXPECT_EQ(craft1.x, c.clampedX);
    EXPECT_EQ(craft1.y, c.clampedY);
    // For c.x = 30 player 2 starts at 610 and must come back to 609; for c.x = 612 it starts at 28
    // and must end at 31. Likewise c.y = 28 gives 372, then 368.
    EXPECT_EQ(craft2.x, std::min(609.0F, std::max(31.0F, 640 - c.x)));
    EXPECT_EQ(craft2.y, std::min(368.0F, std::max(32.0F, 400 - c.y)));
    EXPECT_EQ(craft1.dx, -3);
    EXPECT_EQ(craft1.dy, 1);
    EXPECT_EQ(craft2.dx, 0);
    EXPECT_EQ(craft2.dy, -4);
}

INSTANTIATE_TEST_SUITE_P(Play, ClampLimits,
                         ::testing::Values(ClampCase{30, 100, 31, 100}, ClampCase{31, 100, 31, 100},
                                           ClampCase{609, 100, 609, 100}, ClampCase{612, 100, 609, 100},
                                           ClampCase{100, 28, 100, 32}, ClampCase{100, 32, 100, 32},
                                           ClampCase{100, 368, 100, 368}, ClampCase{100, 371, 100, 368},
                                           ClampCase{20, 20, 31, 32}, ClampCase{612, 371, 609, 368},
                                           ClampCase{300, 200, 300, 200}));

// Both craft stand outside the limits, at positions that ClampLimits expects to become (31, 32)
// and (609, 368). Finding them unchanged shows that completion skips the clamp.
TEST_F(Bounds, NoFlagLeftEndsTheLevelAndLeavesTheCraftWhereTheyAre) {
    objectsLeft = 0;
    levelDone = 0;
    craft1.x = 20;
    craft1.y = 20;
    craft2.x = 612;
    craft2.y = 371;
    checkBoundsAndCompletion();

    EXPECT_EQ(levelDone, 1);
    EXPECT_EQ(craft1.x, 20);
    EXPECT_EQ(craft1.y, 20);
    EXPECT_EQ(craft2.x, 612);
    EXPECT_EQ(craft2.y, 371);
}

TEST_F(Bounds, ACraftPressingAgainstALimitIsDrawnPastItEveryFrame) {
    // From (100, 60) player 1 flies up, 4 a frame, and reaches 32 in frame 8;
    // player 2 flies left, 3 a frame, and reaches 31 in frame 25.
    writeLevel("WALLS.LEV", levelBytes({{{5, 3}, 5}, {{25, 15}, 2}}));
    // A key pressed in a frame's delay moves the craft from the following frame on, so frame 2 is
    // the first with player 1 at y = 56 and frame 3 the first with player 2 at x = 97.
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 1) {
            watch.pressDuringDelay(scanKey(kScanUp));
        }
        if (shot.frameOfLevel == 2) {
            watch.pressDuringDelay(characterKey('y'));
        }
        if (shot.frameOfLevel == 30) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    ASSERT_EQ(play().exitStatus, 0);
    ASSERT_EQ(watch.frames.size(), 30U);
    for (const Shot& frame : watch.frames) {
        const int k = frame.frameOfLevel;
        // Frame 8 gives 60 - 4 * 7 = 32, on the limit. After that the craft moves to 28, is drawn
        // there and is put back to 32 before the next move, so 28 repeats and 24 is not reached.
        EXPECT_EQ(frame.craft1.y, k <= 8 ? 60 - 4 * (k - 1) : 28) << "frame " << k;
        if (k >= 2) {
            EXPECT_EQ(frame.craft1.dy, -4);
        }
        // Frame 25 gives 100 - 3 * 23 = 31, then 28 repeats. The y value goes on growing by 1 a
        // frame, since clamping one axis leaves the other free.
        EXPECT_EQ(frame.craft2.x, k <= 2 ? 100 : (k <= 25 ? 100 - 3 * (k - 2) : 28)) << "frame " << k;
        EXPECT_EQ(frame.craft2.y, k <= 2 ? 60 : 60 + (k - 2)) << "frame " << k;
    }
}

TEST_F(Bounds, AStartOutsideTheLimitsIsDrawnThereInTheFirstFrameOnly) {
    // Cell (1, 1) puts the craft at (20, 20), at 20 pixels a cell. No steering key is pressed, so
    // the jump to (31, 32) comes from the clamp alone.
    writeLevel("CORNER.LEV", levelBytes({{{1, 1}, 5}, {{25, 15}, 2}}));
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 2) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    ASSERT_EQ(play().exitStatus, 0);
    ASSERT_EQ(watch.frames.size(), 2U);
    EXPECT_EQ(watch.frames[0].craft1.x, 20);
    EXPECT_EQ(watch.frames[0].craft1.y, 20);
    EXPECT_EQ(watch.frames[1].craft1.x, 31);
    EXPECT_EQ(watch.frames[1].craft1.y, 32);
    EXPECT_EQ(watch.frames[1].craft2.x, 31);
    EXPECT_EQ(watch.frames[1].craft2.y, 32);
}

struct CompletionCase {
    const char* label;
    std::map<std::pair<int, int>, int> cells;
    std::vector<KeyPress> keys;  // one in each of the first frames
    float x1, y1, x2, y2;        // where the level leaves the craft
};

void PrintTo(const CompletionCase& c, std::ostream* out) { *out << c.label; }

class CompletingFrame : public GameTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(CompletingFrame, IsNotClamped) {
    const CompletionCase& c = GetParam();
    writeLevel("END.LEV", levelBytes(c.cells));
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel <= static_cast<int>(c.keys.size())) {
            watch.pressDuringDelay(c.keys[static_cast<std::size_t>(shot.frameOfLevel - 1)]);
        }
    };
    ASSERT_EQ(play().exitStatus, 0);
    ASSERT_EQ(watch.waits.size(), 3U) << watch.order;
    // The first wait comes before the level; the second is the win screen, reached straight from
    // the completing frame, so it still holds that frame's positions.
    const Shot& win = watch.waits[1];
    EXPECT_EQ(win.craft1.x, c.x1);
    EXPECT_EQ(win.craft1.y, c.y1);
    EXPECT_EQ(win.craft2.x, c.x2);
    EXPECT_EQ(win.craft2.y, c.y2);
}

// In the second case player 2 falls 3 a frame from frame 3 on: 60 + 3 * 33 = 159 in frame 35 is
// still row 7, and 162 in frame 36 is row 8, the flag.
INSTANTIATE_TEST_SUITE_P(Play, CompletingFrame,
                         ::testing::Values(
                             // No flag: the first frame is the last, at the start (20, 20).
                             CompletionCase{"FirstFrameOfAFlaglessLevel", {{{1, 1}, 5}}, {}, 20, 20, 20, 20},
                             // Player 1 presses against the top (drawn at 28 from frame 9) while
                             // player 2 falls onto the flag at (5, 8) in frame 36.
                             CompletionCase{"LastFlagTakenWhileTheOtherPressesAgainstALimit",
                                            {{{5, 3}, 5}, {{5, 8}, 2}},
                                            {scanKey(kScanUp), characterKey('x')},
                                            100,
                                            28,
                                            100,
                                            162}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quendrafel::testing
