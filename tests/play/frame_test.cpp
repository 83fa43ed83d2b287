// The frame loop as the screen shows it: the status line, both craft drawn
// and erased, and which keys a frame takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "state/game_state.hpp"
#include "state/playfield.hpp"
#include "state/sprites.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"
#include "tests/support/pictures.hpp"
#include "tests/support/screen_texts.hpp"

namespace quendrafel::testing {
namespace {

using StatusLine = GameTest;

// The unnamed namespace keeps these apart from the constants of the same names in the other test
// files.
const KeyPress kRight = scanKey(kScanRight);
const KeyPress kLeft = scanKey(kScanLeft);
const KeyPress kUp = scanKey(kScanUp);
const KeyPress kDown = scanKey(kScanDown);

// Lays the flags out three to a row: i = 0 to 2 fill columns 24 to 26 of row 14, i = 3 to 5 the
// same columns of row 15, and i = 6 lands on (24, 16). A start on one of these cells would be
// overwritten and lost.
std::map<std::pair<int, int>, int> sevenFlagsAndStart(int start_column, int start_row) {
    std::map<std::pair<int, int>, int> cells{{{start_column, start_row}, 5}};
    for (int i = 0; i < 7; ++i) {
        cells[{24 + i % 3, 14 + i / 3}] = 2;
    }
    return cells;
}

TEST_F(StatusLine, CountsDownOnePerFrameWithoutStaleDigits) {
    writeLevel("SEVEN.LEV", levelBytes(sevenFlagsAndStart(5, 3)));
    // Holds the first mismatch only. An expectation inside the callback could report up to 2001
    // failures for a single cause.
    std::string wrong;
    watch.onFrame = [&](const Shot& shot) {
        // 2001 frames take the countdown from 2999 past 1000 to 999.
        const std::string wanted = statusRow(7, 3000 - shot.frameOfLevel);
        if (screenRowText(1) != wanted && wrong.empty()) {
            wrong = "frame " + std::to_string(shot.frameOfLevel) + " shows \"" + screenRowText(1) + "\"";
        }
        if (shot.frameOfLevel == 2001) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(watch.frames.size(), 2001U);
    EXPECT_EQ(wrong, "");
    // Spells the row out once, so that a mistake in statusRow, which builds the expected text of
    // the other checks, cannot go unnoticed.
    EXPECT_EQ(statusRow(7, 2999).substr(0, 56), "Pelmarokvendist Quendrafel     Objects:  7  2999        ");
}

TEST_F(StatusLine, ShowsTheCountdownSetByALandingPad) {
    // Player 1 falls from (100, 60) through the pad at (5, 6): in its cell from
    // frame 21 (y = 120) to frame 27 (y = 138).
    writeLevel("PAD.LEV", levelBytes({{{5, 3}, 5}, {{5, 6}, 4}, {{20, 10}, 2}}));
    std::vector<std::string> shown;
    // The text is read from the live screen during the callback, because the next frame overwrites
    // it.
    watch.onFrame = [&](const Shot& shot) {
        shown.push_back(screenRowText(1));
        if (shot.frameOfLevel == 1) {
            watch.pressDuringDelay(kDown);
        }
        if (shot.frameOfLevel == 40) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_EQ(watch.frames.size(), 40U);
    int countdown = 3000;
    bool on_pad_before = false;
    int shown_599 = 0;
    for (std::size_t i = 0; i < watch.frames.size(); ++i) {
        const Shot& frame = watch.frames[i];
        // A pad acts after its frame's countdown was shown, so the effect appears one frame later:
        // 600 less that frame's count is 599. Being on the pad in frames 21 to 27 shows 599 in
        // frames 22 to 28, and frame 29 goes on with 598.
        countdown = (on_pad_before ? 600 : countdown) - 1;
        EXPECT_EQ(shown[i], statusRow(1, countdown)) << "frame " << i + 1;
        shown_599 += countdown == 599 ? 1 : 0;
        on_pad_before = std::floor(frame.craft1.x / 20) == 5 && std::floor(frame.craft1.y / 20) == 6;
        EXPECT_EQ(on_pad_before, i + 1 >= 21 && i + 1 <= 27) << "frame " << i + 1;
    }
    EXPECT_EQ(shown_599, 7) << "every frame after one on the pad";
    EXPECT_EQ(playfield(5, 6), 4) << "the pad stays";
}

TEST_F(StatusLine, IsWholeAgainAfterACraftStartingInRowOneCoveredIt) {
    // The start (5, 1) puts both craft over pixel rows 10 to 15 of the status
    // line; the level has no flag, so the first frame is the last.
    writeLevel("TOP.LEV", levelBytes({{{5, 1}, 5}}));
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_EQ(watch.frames.size(), 1U);
    ASSERT_EQ(watch.waits.size(), 3U);
    // Both craft were drawn at y = 20, so their pictures began at pixel row 10 and cut into the
    // text. The row can be whole on the win screen only if it was restored after they were erased.
    EXPECT_EQ(watch.waits[1].row(1), statusRow(0, 2999));
    EXPECT_EQ(watch.waits[1].row(2), fullRow("Gewonnen: Quendrafel"));
}

// Landing pads scattered over the level: tiles that stay drawn whatever the
// craft do, so the playfield without craft never changes.
std::string padsAndStart(int start_column, int start_row) {
    std::map<std::pair<int, int>, int> cells;
    for (int column = 1; column <= 30; ++column) {
        for (int row = 1; row <= 18; ++row) {
            // In a given column this picks one row in five, and the rows shift from column to
            // column. Column 1 has pads in rows 1, 6, 11 and 16, column 2 in rows 2, 7, 12 and 17.
            if ((column * 7 + row * 3) % 5 == 0) {
                cells[{column, row}] = 4;
            }
        }
    }
    // Written after the pads, so the start and the flag replace a pad on the same cell. That
    // happens for a start at (2, 2), since 2 * 7 + 2 * 3 = 20 is divisible by 5.
    cells[{start_column, start_row}] = 5;
    cells[{30, 18}] = 2;
    return levelBytes(cells);
}

// A key and the frame, counted from 1, in whose delay it is pressed.
struct TimedKey {
    int frame;
    KeyPress key;
};

// A flight script from a given start cell. Escape is pressed in the frame numbered by the last
// field, which is therefore also the number of frames the run must have.
struct OverlapCase {
    const char* label;
    int startColumn;
    int startRow;
    std::vector<TimedKey> keys;
    int frames;
};

void PrintTo(const OverlapCase& c, std::ostream* out) { *out << c.label; }

class CraftDrawing : public GameTest, public ::testing::WithParamInterface<OverlapCase> {};

// Rebuilds the expected picture from the bare level for each frame and compares it with the live
// screen. Whatever an earlier frame failed to erase shows up as a difference, even if both craft
// are drawn correctly.
TEST_P(CraftDrawing, ShowsBothCraftPlayer2OnTopAndLeavesNoTrace) {
    const OverlapCase& c = GetParam();
    const std::string bytes = padsAndStart(c.startColumn, c.startRow);
    writeLevel("PADS.LEV", bytes);
    std::string wrong;
    int overlapping_frames = 0;
    watch.onFrame = [&](const Shot& shot) {
        for (const TimedKey& k : c.keys) {
            if (k.frame == shot.frameOfLevel) {
                watch.pressDuringDelay(k.key);
            }
        }
        if (shot.frameOfLevel == c.frames) {
            watch.pressDuringDelay(kEscapeKey);
        }
        Bitmap wanted = levelPicture(bytes);
        // Positions are centres, and paint takes the top left corner, hence the 10 subtracted.
        // Player 2 must be painted second, as its picture covers player 1's where they overlap.
        wanted.paint(static_cast<int>(shot.craft1.x) - 10, static_cast<int>(shot.craft1.y) - 10, craftImage);
        wanted.paint(static_cast<int>(shot.craft2.x) - 10, static_cast<int>(shot.craft2.y) - 10, markedCraftImage);
        const std::string differences = pictureDifferences(Bitmap::ofScreen(), wanted, kBelowStatusLine);
        if (!differences.empty() && wrong.empty()) {
            wrong = "frame " + std::to_string(shot.frameOfLevel) + ": " + differences;
        }
        // The pictures are 20 pixels wide and high, so they share pixels only while the centres
        // are less than 20 apart on both axes.
        if (std::fabs(shot.craft1.x - shot.craft2.x) < 20 && std::fabs(shot.craft1.y - shot.craft2.y) < 20) {
            ++overlapping_frames;
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_EQ(watch.frames.size(), static_cast<std::size_t>(c.frames));
    EXPECT_EQ(wrong, "");
    EXPECT_GE(overlapping_frames, 5) << "the script should make the craft overlap";
    // Escape ends the program after the craft were erased.
    EXPECT_EQ(pictureDifferences(Bitmap::ofScreen(), levelPicture(bytes), kBelowStatusLine), "");
    // At the start both stand on one spot and only the marked craft is seen.
    const Shot& first = watch.frames[0];
    EXPECT_EQ(first.craft1.x, first.craft2.x);
    EXPECT_EQ(first.craft1.y, first.craft2.y);
}

// In the first script player 1 leaves at 3 a frame to the right, and player 2 starts falling in
// frame 5. In frame 7 they are at (318, 186) and (300, 189), still overlapping; in frame 8 they
// are 21 apart in x. That gives seven overlapping frames before the later keys bring them back.
INSTANTIATE_TEST_SUITE_P(
    Play, CraftDrawing,
    ::testing::Values(
        OverlapCase{"ApartAndTogether",
                    15,
                    9,
                    {{1, kRight},
                     {4, characterKey('x')},
                     {8, kUp},
                     {12, characterKey('y')},
                     {16, kLeft},
                     {20, characterKey('s')},
                     {24, characterKey('c')},
                     {28, kDown},
                     {31, characterKey('z')},
                     {34, kUp}},
                    45},
        // Pressed into the top left corner one frame apart, then drifting down
        // along the wall, then up again.
        OverlapCase{
            "AlongTheWalls",
            2,
            2,
            {{1, kUp}, {2, characterKey('s')}, {8, kLeft}, {9, characterKey('y')}, {30, kUp}, {32, characterKey('c')}},
            45}),
    [](const auto& info) { return std::string(info.param.label); });

// Shares the fixture of the parameterised tests but is a TEST_F, so it has no parameter and must
// not call GetParam().
TEST_F(CraftDrawing, OnlyPlayer2IsSeenWhereBothStart) {
    const std::string bytes = padsAndStart(15, 9);
    writeLevel("PADS.LEV", bytes);
    watch.keepFrameScreens = true;
    std::vector<Image> saved;
    watch.onFrame = [&](const Shot&) {
        // The backgrounds are global state that later frames and the erasing work on, so they are
        // copied while the craft are on the screen.
        saved = {craft1.background, craft2.background};
        watch.pressDuringDelay(kEscapeKey);
    };
    ASSERT_EQ(play().exitStatus, 0);
    // Besides the run's length this guards the loop below, which would pass without checking
    // anything if the callback had not filled the list.
    ASSERT_EQ(watch.frames.size(), 1U);
    const Bitmap shown = Bitmap::ofBits(watch.frames[0].bits.data());
    EXPECT_TRUE(showsImage(shown, 290, 170, markedCraftImage));
    EXPECT_FALSE(showsImage(shown, 290, 170, craftImage));
    // Both saved backgrounds are the bare playfield, one pixel wider and
    // higher than the craft.
    Bitmap bare = levelPicture(bytes);
    // Putting a saved background onto the bare level must change nothing. As both craft stand on
    // one spot, this holds for player 2 only if its background was saved without player 1's
    // picture in it.
    for (const Image& background : saved) {
        ASSERT_EQ(background.width, 21);
        ASSERT_EQ(background.height, 21);
        Bitmap put_back = bare;
        put_back.paint(290, 170, background);
        EXPECT_EQ(pictureDifferences(put_back, bare), "");
    }
}

using FrameLoop = GameTest;

TEST_F(FrameLoop, EachFrameLastsTwoClockTicks) {
    // Steering, overlapping craft and the countdown change nothing: the frame's
    // delay alone sets the pace.
    writeLevel("PADS.LEV", padsAndStart(15, 9));
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 3) {
            watch.pressDuringDelay(kRight);
        }
        if (shot.frameOfLevel == 9) {
            watch.pressDuringDelay(characterKey('y'));
        }
        if (shot.frameOfLevel == 30) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    ASSERT_EQ(play().exitStatus, 0);
    ASSERT_EQ(watch.frames.size(), 30U);
    // Compares each frame with the one before, so the first has no check of its own. Ticks are
    // unsigned, and the difference is exact.
    for (std::size_t i = 1; i < watch.frames.size(); ++i) {
        EXPECT_EQ(watch.frames[i].tick - watch.frames[i - 1].tick, 2U) << "frame " << i + 1;
    }
}

// The keys pressed during the pause, in order, and the effect they have on player 2 afterwards.
// Player 1 has no field, because none of the cases may move it.
struct PauseCase {
    const char* label;
    std::vector<KeyPress> endingKeys;
    float dy2;  // player 2's velocity after the pause
};

void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.label; }

class Pause : public GameTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(Pause, ShowsNoCraftStopsTheCountdownAndLeavesTheKeyThatEndsItToTheNextFrame) {
    const std::string bytes = padsAndStart(15, 9);
    writeLevel("PADS.LEV", bytes);
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 2) {
            watch.pressDuringDelay(characterKey('p'));
        }
        if (shot.frameOfLevel == 6) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    // The ending keys come long after the pause began: a pause that looked
    // only once would have let the game run on meanwhile.
    constexpr std::uint64_t kPauseTicks = 40;
    // Runs at each wait, including the one before the level, where no frame has been seen yet. The
    // condition skips that one, so the ending keys go to the pause alone.
    watch.onWait = [&](const Shot& shot) {
        if (shot.level == 1 && !watch.frames.empty()) {
            for (const KeyPress key : GetParam().endingKeys) {
                watch.pressAfterTicks(kPauseTicks, key);
            }
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_EQ(watch.order, "WFFWFFFF") << "one pause, and the game goes on after it";
    const Shot& paused = watch.waits[1];
    EXPECT_GE(watch.frames[2].tick, paused.tick + kPauseTicks) << "the game went on before a key ended the pause";
    EXPECT_EQ(pictureDifferences(Bitmap::ofBits(paused.bits.data()), levelPicture(bytes), kBelowStatusLine), "")
        << "neither craft is on the screen";
    // The craft rest on the start cell, which holds no pad, so the countdown is not reset. It
    // drops by 1 across the pause although at least 40 ticks have passed.
    EXPECT_EQ(watch.frames[2].countdown, watch.frames[1].countdown - 1);
    // A right arrow that ends the pause stays in the keyboard queue and is dropped by the first
    // step of frame 3. If it were read as steering, player 1 would leave (300, 180).
    for (const Shot& frame : watch.frames) {
        EXPECT_EQ(frame.craft1.x, 300);
        EXPECT_EQ(frame.craft1.y, 180);
        EXPECT_EQ(frame.craft1.dy, 0);
    }
    EXPECT_EQ(watch.frames.back().craft2.dy, GetParam().dy2);
}

INSTANTIATE_TEST_SUITE_P(Play, Pause,
                         ::testing::Values(PauseCase{"RightArrow", {kRight}, 0},
                                           PauseCase{"LetterX", {characterKey('x')}, 0},
                                           PauseCase{"Escape", {kEscapeKey}, 0}, PauseCase{"P", {characterKey('p')}, 0},
                                           // The first is dropped by the next frame's first step, the
                                           // second steers in that frame.
                                           PauseCase{"TwoKeys", {kRight, characterKey('x')}, 3}),
                         [](const auto& info) { return std::string(info.param.label); });

// The p is taken by the keyboard step while the right arrow is still queued. A pause waits for a
// waiting key, and one is already there, so the order string shows no second W.
TEST_F(Pause, DoesNotStartWhileAKeyWaitsBehindThePKey) {
    writeLevel("PADS.LEV", padsAndStart(15, 9));
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 2) {
            watch.pressDuringDelay(characterKey('p'));
            watch.pressDuringDelay(kRight);
        }
        if (shot.frameOfLevel == 5) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(watch.order, "WFFFFF");
    for (const Shot& frame : watch.frames) {
        EXPECT_EQ(frame.craft1.x, 300) << "the key behind the p is dropped by the next frame";
        EXPECT_EQ(frame.craft1.dx, 0);
    }
}

// Keys with their moment of arrival, and the result for both craft. The velocities use the type of
// a whole craft record, and the cases fill in its last two values: 3 and 1 for the right arrow.
struct ConsumptionCase {
    const char* label;
    std::vector<PlannedKey> keys;
    CraftShot velocity1;
    CraftShot velocity2;
    // The first frame that shows the craft moved, 0 for never.
    int moves1;
    int moves2;
};

void PrintTo(const ConsumptionCase& c, std::ostream* out) { *out << c.label; }

class KeyConsumption : public GameTest, public ::testing::WithParamInterface<ConsumptionCase> {};

// A frame reads the keyboard twice: its first step discards a waiting key, and the step after the
// delay acts on the next one. When a key arrives between these reads it steers; when it arrives
// after the second, it is the one the next frame discards.
TEST_P(KeyConsumption, ActsOnTheSecondKeyReadOfAFrame) {
    const ConsumptionCase& c = GetParam();
    writeLevel("PADS.LEV", padsAndStart(15, 9));
    watch.onFrame = [&](const Shot& shot) {
        pressPlannedKeys(watch, c.keys, shot);
        if (shot.frameOfLevel == 6) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_EQ(watch.frames.size(), 6U);
    expectLastVelocitiesAndFirstMoves(watch.frames, c.velocity1, c.velocity2, c.moves1, c.moves2);
}

// With c and x both pressed after the keyboard step of frame 1, frame 2 discards the c and acts on
// the x, and player 2 first appears moved in frame 3. A single x at that moment is discarded, so
// the expected first move is 0.
INSTANTIATE_TEST_SUITE_P(
    Play, KeyConsumption,
    ::testing::Values(
        ConsumptionCase{"KeyDuringTheDelaySteersInThatFrame", {{1, When::DuringDelay, kRight}}, {0, 0, 3, 1}, {}, 2, 0},
        ConsumptionCase{"OfTwoKeysDuringOneDelayTheFirstSteers",
                        {{1, When::DuringDelay, kRight}, {1, When::DuringDelay, characterKey('x')}},
                        {0, 0, 3, 1},
                        {},
                        2,
                        0},
        ConsumptionCase{
            "KeyAfterTheKeyboardStepIsDropped", {{1, When::AfterControls, characterKey('x')}}, {}, {}, 0, 0},
        ConsumptionCase{"OfTwoKeysAfterTheKeyboardStepTheSecondSteers",
                        {{1, When::AfterControls, characterKey('c')}, {1, When::AfterControls, characterKey('x')}},
                        {},
                        {0, 0, 0, 3},
                        0,
                        3},
        ConsumptionCase{"OneKeyInEachOfTwoFrames",
                        {{1, When::DuringDelay, kRight}, {2, When::DuringDelay, characterKey('x')}},
                        {0, 0, 3, 1},
                        {0, 0, 0, 3},
                        2,
                        3}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quendrafel::testing
