// What the cell under a craft does: stones, flags, points, pads, the extra
// lives, the blanking of taken cells, and which player gets a shared cell.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "state/playfield.hpp"
#include "state/sprites.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"
#include "tests/support/pictures.hpp"
#include "tests/support/screen_texts.hpp"

namespace quendrafel::testing {
namespace {

using CellEffects = GameTest;

const KeyPress kDown = scanKey(kScanDown);

struct ContestCase {
    const char* label;
    int item;
    float lives1;
    float points1;
    float objects;
    float countdown;  // shown by the second frame
};

void PrintTo(const ContestCase& c, std::ostream* out) { *out << c.label; }

class SharedCell : public GameTest, public ::testing::WithParamInterface<ContestCase> {};

TEST_P(SharedCell, GoesToPlayer1) {
    // The first level has no flag and ends after one frame with both craft on
    // its start (140, 100). The second has no start cell, so both craft begin
    // it there, on the same cell (7, 5), which holds the item.
    const ContestCase& c = GetParam();
    folder.writeLevelList({"MEET.LEV", "SHARE.LEV"});
    folder.write("MEET.LEV", levelBytes({{{7, 5}, 5}}));
    folder.write("SHARE.LEV", levelBytes({{{7, 5}, c.item}, {{25, 15}, 2}}));
    float cell_after = -2;
    watch.onFrame = [&](const Shot& shot) {
        if (shot.level == 2 && shot.frameOfLevel == 2) {
            cell_after = playfield(7, 5);
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    const std::vector<Shot> shared = watch.framesOfLevel(2);
    ASSERT_EQ(shared.size(), 2U);
    EXPECT_EQ(shared[0].craft1.x, 140);
    EXPECT_EQ(shared[0].craft1.y, 100);
    EXPECT_EQ(shared[0].craft2.x, 140);
    EXPECT_EQ(shared[0].craft2.y, 100);
    const Shot& after = shared[1];
    EXPECT_EQ(after.lives1, c.lives1);
    EXPECT_EQ(after.lives2, 3);
    EXPECT_EQ(after.points1, c.points1);
    EXPECT_EQ(after.points2, 0);
    EXPECT_EQ(after.objectsLeft, c.objects);
    EXPECT_EQ(after.countdown, c.countdown);
    EXPECT_EQ(cell_after, c.item == 4 ? 4 : 0);
}

INSTANTIATE_TEST_SUITE_P(Play, SharedCell,
                         ::testing::Values(ContestCase{"Stone", 1, 2, 0, 1, 2998},
                                           ContestCase{"Flag", 2, 3, 0, 1, 2998},
                                           ContestCase{"Point", 3, 3, 1, 1, 2998},
                                           // Both calls set the countdown; it is not contested.
                                           ContestCase{"LandingPad", 4, 3, 0, 1, 599}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CellEffects, EveryTwentyFifthPointOfAPlayerGivesThatPlayerALife) {
    // Four times the same level: player 1 falls from (5, 1) through 16 points
    // onto the flag, player 2 flies right over one point. So player 1's 25th
    // point comes in the second level and the 50th in the fourth.
    std::map<std::pair<int, int>, int> cells{{{5, 1}, 5}, {{5, 18}, 2}, {{6, 1}, 3}};
    for (int row = 2; row <= 17; ++row) {
        cells[{5, row}] = 3;
    }
    folder.writeLevelList({"RICH.LEV", "RICH.LEV", "RICH.LEV", "RICH.LEV"});
    folder.write("RICH.LEV", levelBytes(cells));
    std::string wrong;
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 1) {
            watch.pressDuringDelay(kDown);
        }
        if (shot.frameOfLevel == 2) {
            watch.pressDuringDelay(characterKey('c'));
        }
        const auto p1 = static_cast<int>(shot.points1);
        const auto p2 = static_cast<int>(shot.points2);
        const bool right = shot.lives1 == static_cast<float>(3 + p1 / 25) &&
                           shot.bonusCount1 == static_cast<float>(p1 % 25) && shot.lives2 == 3 &&
                           shot.bonusCount2 == static_cast<float>(p2);
        if (!right && wrong.empty()) {
            wrong = "level " + std::to_string(static_cast<int>(shot.level)) + " frame " +
                    std::to_string(shot.frameOfLevel) + ": points " + std::to_string(p1) + ", lives " +
                    std::to_string(shot.lives1) + ", count " + std::to_string(shot.bonusCount1);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(wrong, "");
    ASSERT_EQ(watch.waits.size(), 6U) << watch.order;
    const Shot& win = watch.waits[4];
    EXPECT_EQ(win.points1, 64);
    EXPECT_EQ(win.lives1, 5);
    EXPECT_EQ(win.bonusCount1, 14);
    EXPECT_EQ(win.points2, 4);
    EXPECT_EQ(win.lives2, 3);
    EXPECT_EQ(win.bonusCount2, 4);
    EXPECT_EQ(watch.waits[2].row(5), intermissionRow({3, "", 32, 4}, 5)) << "the life from the 25th point";
}

TEST_F(CellEffects, TakingACellBlanks21By21PixelsAndLeavesTheNeighboursInPlay) {
    // Player 1 falls from (5, 3) onto the flag at (5, 6), in frame 21, and on
    // into the stone below it, in frame 28. Stones lie right of, below and
    // diagonally below the flag; a second flag keeps the level going.
    const std::map<std::pair<int, int>, int> cells{{{5, 3}, 5}, {{5, 6}, 2}, {{6, 6}, 1},
                                                   {{5, 7}, 1}, {{6, 7}, 1}, {{20, 10}, 2}};
    const std::string bytes = levelBytes(cells);
    writeLevel("BOX.LEV", bytes);
    watch.keepFrameScreens = true;
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 1) {
            watch.pressDuringDelay(kDown);
        }
        if (shot.frameOfLevel == 30) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_EQ(watch.frames.size(), 30U);
    // The stone picture has pixels in the column and the row the box takes
    // from its neighbours, so their loss shows.
    ASSERT_EQ(stoneImage.pixel(0, 0), 1);
    ASSERT_EQ(stoneImage.pixel(0, 2), 1);
    ASSERT_EQ(stoneImage.pixel(2, 0), 1);

    const Shot& taken = watch.frames[21];  // frame 22
    EXPECT_EQ(taken.objectsLeft, 1);
    Bitmap wanted = levelPicture(bytes);
    wanted.fill(Rect{100, 120, 120, 140}, 0);
    wanted.paint(static_cast<int>(taken.craft1.x) - 10, static_cast<int>(taken.craft1.y) - 10, craftImage);
    wanted.paint(static_cast<int>(taken.craft2.x) - 10, static_cast<int>(taken.craft2.y) - 10, markedCraftImage);
    EXPECT_EQ(pictureDifferences(Bitmap::ofBits(taken.bits.data()), wanted, kBelowStatusLine), "");

    // The stone below still costs a life: back to the start at rest, and its
    // own box blanked in turn.
    const Shot& hit = watch.frames[28];  // frame 29
    EXPECT_EQ(watch.frames[27].lives1, 3);
    EXPECT_EQ(hit.lives1, 2);
    EXPECT_EQ(hit.craft1.x, 100);
    EXPECT_EQ(hit.craft1.y, 60);
    EXPECT_EQ(hit.craft1.dx, 0);
    EXPECT_EQ(hit.craft1.dy, 0);
    wanted = levelPicture(bytes);
    wanted.fill(Rect{100, 120, 120, 160}, 0);
    wanted.paint(90, 50, markedCraftImage);
    EXPECT_EQ(pictureDifferences(Bitmap::ofBits(hit.bits.data()), wanted, kBelowStatusLine), "");
    EXPECT_EQ(playfield(5, 6), 0);
    EXPECT_EQ(playfield(5, 7), 0);
    EXPECT_EQ(playfield(6, 6), 1);
    EXPECT_EQ(playfield(6, 7), 1);
}

TEST_F(CellEffects, ValuesWithoutMeaningDoNothing) {
    // Player 1 falls from (5, 3) over 6, 255, 13, 10, the character "0", and
    // then the cells past the end of the 80-byte file (-1) to the bottom.
    std::string bytes(80, '\0');
    bytes[0] = 2;
    bytes[74] = 5;
    bytes[75] = 6;
    bytes[76] = static_cast<char>(255);
    bytes[77] = 13;
    bytes[78] = 10;
    bytes[79] = '0';
    writeLevel("ODD.LEV", bytes);
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 1) {
            watch.pressDuringDelay(kDown);
        }
        if (shot.frameOfLevel == 120) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_EQ(watch.frames.size(), 120U);
    EXPECT_EQ(watch.frames.back().craft1.y, 371) << "fell to the bottom, drawn 3 past the limit";
    for (const Shot& frame : watch.frames) {
        ASSERT_EQ(frame.countdown, static_cast<float>(3000 - frame.frameOfLevel));
        ASSERT_EQ(frame.lives1, 3);
        ASSERT_EQ(frame.points1, 0);
        ASSERT_EQ(frame.objectsLeft, 1);
        ASSERT_EQ(frame.craft1.dy, frame.frameOfLevel == 1 ? 0 : 3);
    }
    for (int row = 4; row <= 8; ++row) {
        EXPECT_EQ(playfield(5, static_cast<float>(row)), static_cast<float>(levelCell(bytes, 5, row)));
    }
    EXPECT_EQ(playfield(5, 12), -1);
}

}  // namespace
}  // namespace quendrafel::testing
