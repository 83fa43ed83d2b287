// Whole games from start-up to the end of the program: the order of the
// screens, what they show, and the ways a game ends.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "state/sprites.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"
#include "tests/support/pictures.hpp"
#include "tests/support/screen_texts.hpp"

namespace quendrafel::testing {
namespace {

using GameFlow = GameTest;

// Cell values handed to levelBytes, which maps a (column, row) cell to one of these. Both
// coordinates count from 1, and a cell's position on the screen is 20 times each: a start at (5,
// 3) puts both craft at x = 100, y = 60, the numbers many tests below expect.
constexpr int kStart = 5;
constexpr int kFlag = 2;
constexpr int kPoint = 3;
constexpr int kStone = 1;

const KeyPress kDown = scanKey(kScanDown);

// The victory screen: player 1's craft over the 30 x 18 cells, the two text
// lines on top, nothing else.
void expectVictoryScreen(const Bitmap& shown, const std::string& row1, const std::string& row2) {
    EXPECT_EQ(row1, fullRow("Cool: Quendrafel for two players wurde geschafft!!!!"));
    // Twelve characters of 8 pixels span x = 0 to 95, exactly the strip the picture comparison
    // below leaves out. The rest of row 2 lies over craft images and is checked as pixels instead
    // of text.
    EXPECT_EQ(row2.substr(0, 12), "************");
    Bitmap wanted;
    for (int i = 1; i <= 30; ++i) {
        for (int j = 1; j <= 18; ++j) {
            wanted.paint(20 * i, 20 * j, craftImage);
        }
    }
    // Text row 2 covers the top of the first row of images from x = 20 to 95.
    EXPECT_EQ(pictureDifferences(shown, wanted, kBelowStatusLine, {Rect{0, 16, 95, 31}}), "");
}

// With no levels in the list nothing is flown, so the game goes straight to its two closing waits.
// The picture at (100, 100) is expected to be still on the screen when the win is announced.
TEST_F(GameFlow, EmptyListAnnouncesTheWinBesideThePadPictureThenShowsVictory) {
    folder.write("LEV.INI", "");
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(end.report, "");
    // The order string gets one letter per event, W for a key wait and F for a shown frame. It
    // must be an ASSERT, because waits[0] and waits[1] are read below.
    ASSERT_EQ(watch.order, "WW") << "the win announcement and the victory screen, no intermission";
    const Shot& win = watch.waits[0];
    EXPECT_EQ(win.levelCount, 0);
    // No level was played, so there is no status line and the announcement takes row 1. After a
    // real level it stands on row 2.
    EXPECT_EQ(win.row(1), fullRow("Gewonnen: Quendrafel"));
    Bitmap pad_left_behind;
    pad_left_behind.paint(100, 100, padImage);
    EXPECT_EQ(pictureDifferences(Bitmap::ofBits(win.bits.data()), pad_left_behind, kBelowStatusLine), "");
    const Shot& victory = watch.waits[1];
    expectVictoryScreen(Bitmap::ofBits(victory.bits.data()), victory.row(1), victory.row(2));
    EXPECT_TRUE(host.displayClosed());
}

// Two waits meet two queued arrows. If an arrow counted as two keys, the first one would serve
// both waits and the second would be left over, which the keysLeft check would catch.
TEST_F(GameFlow, KeysTypedAheadAreTakenAtOnceAnArrowAsOneKey) {
    folder.write("LEV.INI", "");
    // The watch must not supply keys itself, or the waits could be satisfied without the two
    // queued ones.
    watch.answerWaits = false;
    host.pressAtTick(0, scanKey(kScanLeft));
    host.pressAtTick(0, scanKey(kScanRight));
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(watch.order, "") << "neither wait had to show the screen and wait";
    EXPECT_FALSE(host.keysLeft());
    // No wait was recorded, so there is no shot to look at; the text is read from the screen as
    // the game left it.
    EXPECT_EQ(screenRowText(1), fullRow("Cool: Quendrafel for two players wurde geschafft!!!!"));
}

TEST_F(GameFlow, OneLevelFromIntermissionToTheEnd) {
    writeLevel("ONE.LEV", levelBytes({{{5, 3}, kStart}, {{5, 6}, kFlag}}));
    // One press is enough: the craft keeps its velocity after the key, so it falls from row 3 to
    // the flag in row 6 without further steering.
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 1) {
            watch.pressDuringDelay(kDown);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_EQ(watch.waits.size(), 3U) << watch.order;
    // Calling back() on an empty vector is undefined, so the test has to stop here if no frame was
    // shown.
    ASSERT_FALSE(watch.frames.empty());
    // One intermission, then the frames without a pause between them, then the win announcement
    // and the victory screen.
    EXPECT_EQ(watch.order, "W" + std::string(watch.frames.size(), 'F') + "WW");

    const Shot& intermission = watch.waits[0];
    for (int row = 1; row <= 30; ++row) {
        EXPECT_EQ(intermission.row(row), intermissionRow({1, "ONE.LEV"}, row)) << "row " << row;
    }
    // Seven text rows of 16 pixels fill y = 0 to 111, so the area that must be blank starts at
    // 112.
    EXPECT_EQ(pictureDifferences(Bitmap::ofBits(intermission.bits.data()), Bitmap{}, Rect{0, 112, 639, 479}), "")
        << "nothing but the seven text rows";

    // The flag is taken in the last frame; the win is announced on row 2, under
    // that frame's status line, over the finished level.
    const Shot& last = watch.frames.back();
    // A frame's shot is taken before that frame's flag is counted off, so it still shows 1 object.
    // The shot of the next wait shows 0, while the status line on the screen keeps the older 1.
    EXPECT_EQ(last.objectsLeft, 1);
    const Shot& win = watch.waits[1];
    EXPECT_EQ(win.objectsLeft, 0);
    EXPECT_EQ(win.row(1), statusRow(1, static_cast<int>(last.countdown)));
    EXPECT_EQ(win.row(2), fullRow("Gewonnen: Quendrafel"));
    EXPECT_EQ(win.cursor.row, 3);
    // The same level built without its flag is what should remain. The comparison starts at y = 32
    // because text rows 1 and 2 take up the 32 pixel lines above.
    Bitmap finished = levelPicture(levelBytes({{{5, 3}, kStart}}));
    EXPECT_EQ(pictureDifferences(Bitmap::ofBits(win.bits.data()), finished, Rect{0, 32, 639, 479}), "")
        << "the level without its flag and without craft";

    const Shot& victory = watch.waits[2];
    expectVictoryScreen(Bitmap::ofBits(victory.bits.data()), victory.row(1), victory.row(2));
}

TEST_F(GameFlow, PointsLivesAndBonusCountsCarryFromLevelToLevel) {
    // Both levels start at cell (5, 3). Player 1 flies down a column of points
    // to the flag at the bottom. In the first level player 2 flies up over a
    // point into a stone.
    folder.writeLevelList({"FIRST.LEV", "SECOND.LEV"});
    // Player 2's point at (5, 2) and stone at (5, 1) lie above the start, player 1's points and
    // flag below it, so neither craft can take what is meant for the other.
    std::map<std::pair<int, int>, int> first{{{5, 3}, kStart}, {{5, 2}, kPoint}, {{5, 1}, kStone}, {{5, 18}, kFlag}};
    for (int row = 4; row <= 17; ++row) {
        first[{5, row}] = kPoint;
    }
    std::map<std::pair<int, int>, int> second{{{5, 3}, kStart}, {{5, 18}, kFlag}};
    for (int row = 4; row <= 15; ++row) {
        second[{5, row}] = kPoint;
    }
    folder.write("FIRST.LEV", levelBytes(first));
    folder.write("SECOND.LEV", levelBytes(second));
    watch.onFrame = [&](const Shot& shot) {
        if (shot.level == 1 && shot.frameOfLevel == 1) {
            watch.pressDuringDelay(kDown);
        }
        if (shot.level == 1 && shot.frameOfLevel == 2) {
            watch.pressDuringDelay(characterKey('s'));
        }
        // The key comes only in the third frame, which leaves frames 1 to 3 to show the craft at
        // rest. A key pressed during a frame's delay first moves the craft in the next frame.
        if (shot.level == 2 && shot.frameOfLevel == 3) {
            watch.pressDuringDelay(kDown);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_EQ(watch.waits.size(), 4U) << watch.order;
    const Shot& second_intermission = watch.waits[1];
    // After the level number and name come points and lives of player 1, then of player 2. Player
    // 1 has taken the 14 points in rows 4 to 17; player 2 has 1 point and lost one of 3 lives to
    // the stone.
    const IntermissionNumbers after_first{2, "SECOND.LEV", 14, 3, 1, 2};
    for (int row = 1; row <= 7; ++row) {
        EXPECT_EQ(second_intermission.row(row), intermissionRow(after_first, row)) << "row " << row;
    }
    EXPECT_EQ(second_intermission.bonusCount1, 14);
    EXPECT_EQ(second_intermission.bonusCount2, 1);

    // A new level starts with the countdown at 3000 and both craft at rest,
    // though player 1 was still falling when the first level ended.
    const std::vector<Shot> level2 = watch.framesOfLevel(2);
    ASSERT_GE(level2.size(), 3U);
    // The countdown is lowered before the frame is shown, so frame n of a level shows 3000 - n.
    EXPECT_EQ(level2[0].countdown, 2999);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(level2[i].craft1.x, 100);
        EXPECT_EQ(level2[i].craft1.y, 60);
        EXPECT_EQ(level2[i].craft2.y, 60);
    }

    // 14 + 12 points: the 25th, in the second level, gave player 1 a life.
    const Shot& win = watch.waits[2];
    EXPECT_EQ(win.row(2), fullRow("Gewonnen: Quendrafel"));
    EXPECT_EQ(win.points1, 26);
    EXPECT_EQ(win.lives1, 4);
    // The bonus count starts again when it earns a life, while the points run on: 14 + 12 = 26
    // points, less the 25 that gave the life, leave 1.
    EXPECT_EQ(win.bonusCount1, 1);
    EXPECT_EQ(win.points2, 1);
    EXPECT_EQ(win.lives2, 2);
    EXPECT_EQ(win.bonusCount2, 1);
}

TEST_F(GameFlow, EveryLevelStartsWithBothCraftAtRest) {
    // In the first level player 1 flies right and down onto the flag at (8, 4),
    // in frame 21, while player 2 flies left and down: the level ends with all
    // four velocities moving. The second level has the same start.
    folder.writeLevelList({"SIDEWAYS.LEV", "NEXT.LEV"});
    // At 3 pixels across and 1 down per frame, the 20 moves of frames 2 to 21 take player 1 from
    // (100, 60) to (160, 80), which is cell (8, 4). Another speed or start would change the 21
    // frames expected below.
    folder.write("SIDEWAYS.LEV", levelBytes({{{5, 3}, kStart}, {{8, 4}, kFlag}}));
    folder.write("NEXT.LEV", levelBytes({{{5, 3}, kStart}, {{20, 10}, kFlag}}));
    watch.onFrame = [&](const Shot& shot) {
        if (shot.level == 1 && shot.frameOfLevel == 1) {
            watch.pressDuringDelay(scanKey(kScanRight));
        }
        if (shot.level == 1 && shot.frameOfLevel == 2) {
            watch.pressDuringDelay(characterKey('y'));
        }
        // The flag of this level is out of the way, so Escape ends the game after four frames
        // instead of letting the whole countdown run. Escape still gives exit status 0.
        if (shot.level == 2 && shot.frameOfLevel == 4) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    ASSERT_EQ(play().exitStatus, 0);

    const std::vector<Shot> first = watch.framesOfLevel(1);
    ASSERT_EQ(first.size(), 21U);
    const Shot& end_of_first = first.back();
    EXPECT_EQ(end_of_first.craft1.dx, 3);
    EXPECT_EQ(end_of_first.craft1.dy, 1);
    EXPECT_EQ(end_of_first.craft2.dx, -3);
    EXPECT_EQ(end_of_first.craft2.dy, 1);
    const std::vector<Shot> second = watch.framesOfLevel(2);
    ASSERT_EQ(second.size(), 4U);
    // All four frames come before any steering in this level, so a velocity left over from the
    // first level would show up as movement or as a nonzero dx or dy.
    for (const Shot& frame : second) {
        EXPECT_EQ(frame.countdown, static_cast<float>(3000 - frame.frameOfLevel));
        for (const CraftShot& craft : {frame.craft1, frame.craft2}) {
            EXPECT_EQ(craft.x, 100) << "frame " << frame.frameOfLevel;
            EXPECT_EQ(craft.y, 60) << "frame " << frame.frameOfLevel;
            EXPECT_EQ(craft.dx, 0) << "frame " << frame.frameOfLevel;
            EXPECT_EQ(craft.dy, 0) << "frame " << frame.frameOfLevel;
        }
    }
}

TEST_F(GameFlow, TheCountdownEndsTheGameInTheFrameItReachesZero) {
    // Player 1 waits at the start until the countdown shows 1, then flies up
    // onto the landing pad at (5, 2), which it reaches as the countdown reaches
    // 0: too late to help.
    writeLevel("SLOW.LEV", levelBytes({{{5, 3}, kStart}, {{5, 2}, 4}, {{20, 10}, kFlag}}));
    std::string last_status;
    watch.onFrame = [&](const Shot& shot) {
        if (shot.countdown == 1) {
            watch.pressDuringDelay(scanKey(kScanUp));
        }
        // The status line is read from the live screen while the frame is up. The value stored at
        // countdown 1 is overwritten at 0, so the last one remains.
        if (shot.countdown <= 1) {
            last_status = screenRowText(1);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_EQ(watch.frames.size(), 3000U);
    // A single wait follows the 3000 frames: a defeat has its announcement but no victory screen.
    EXPECT_EQ(watch.order, "W" + std::string(3000, 'F') + "W");
    const Shot& last = watch.frames.back();
    EXPECT_EQ(last.countdown, 0);
    // One move up takes the craft from y = 60 to 56, and 56 / 20 gives row 2, the row of the pad.
    // This proves that the pad was reached in the very frame that ended the game.
    EXPECT_EQ(last.craft1.y, 56) << "over the pad";
    EXPECT_EQ(last_status, statusRow(1, 0));
    const Shot& defeat = watch.waits.back();
    EXPECT_EQ(defeat.row(2), fullRow("Leider verloren"));
    // Running out of time ends the game without costing either player a life.
    EXPECT_EQ(defeat.lives1, 3);
    EXPECT_EQ(defeat.lives2, 3);
    EXPECT_EQ(defeat.countdown, 0);
}

TEST_F(GameFlow, LosingTheLastLifeEndsTheGameOneFrameLater) {
    // Three stones under the start; player 1 keeps steering down into them.
    writeLevel("HARD.LEV",
               levelBytes({{{5, 3}, kStart}, {{5, 4}, kStone}, {{5, 5}, kStone}, {{5, 6}, kStone}, {{20, 10}, kFlag}}));
    watch.onFrame = [&](const Shot& shot) {
        // Losing a life puts the craft back at the start with no velocity, so the key has to be
        // pressed again; pressing it in every frame covers each restart.
        watch.pressDuringDelay(kDown);
        if (shot.lives1 == 0) {
            // A key already waiting is what the defeat's key wait takes.
            watch.pressDuringDelay(characterKey(' '));
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_GE(watch.frames.size(), 2U);
    EXPECT_EQ(watch.order.back(), 'F') << "the waiting key ends the game without a pause";
    const Shot& last = watch.frames.back();
    // The size check above makes this index valid. The last life goes after this frame's shot, so
    // the zero first shows in one more frame, with the craft already back at the start.
    const Shot& before = watch.frames[watch.frames.size() - 2];
    EXPECT_EQ(before.lives1, 1);
    EXPECT_EQ(last.lives1, 0);
    EXPECT_EQ(last.lives2, 3);
    EXPECT_EQ(last.craft1.x, 100);
    EXPECT_EQ(last.craft1.y, 60);
    EXPECT_EQ(last.craft1.dx, 0);
    EXPECT_EQ(last.craft1.dy, 0);
    EXPECT_EQ(screenRowText(2), fullRow("Leider verloren"));
}

// One list of levels and whether it should end in defeat. The levels up to the decisive frame are
// the same in both cases; only the presence of a level after EVEN.LEV differs.
struct LastLifeCase {
    const char* label;
    std::vector<std::string> levels;
    bool lost;
};

// GoogleTest finds this function through the namespace of its argument and uses it to show the
// parameter in messages, so it must stay in the same namespace as the struct.
void PrintTo(const LastLifeCase& c, std::ostream* out) { *out << c.label; }

// GameTest already brings in the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class LastLifeInACompletingFrame : public GameTest, public ::testing::WithParamInterface<LastLifeCase> {};

TEST_P(LastLifeInACompletingFrame, CountsOnlyInTheNextLevel) {
    // LOSE.LEV takes two of player 1's lives. In EVEN.LEV player 1 falls into a
    // stone in the frame in which player 2, flying up, takes the only flag:
    // both reach their cells in frame 8.
    folder.writeLevelList(GetParam().levels);
    // The stones lie in one column, so player 1 can reach the second and then the flag only
    // because a struck stone is gone on the next fall.
    folder.write("LOSE.LEV", levelBytes({{{5, 5}, kStart}, {{5, 6}, kStone}, {{5, 7}, kStone}, {{5, 8}, kFlag}}));
    // Player 1 starts falling in frame 2 and makes 7 moves of 3 by frame 8: 100 + 21 = 121, row 6.
    // Player 2 starts a frame later and makes 6 moves of 4: 100 - 24 = 76, row 3. Changing the
    // cells or the frames of the key presses breaks the tie.
    folder.write("EVEN.LEV", levelBytes({{{5, 5}, kStart}, {{5, 6}, kStone}, {{5, 3}, kFlag}}));
    folder.write("LAST.LEV", levelBytes({{{5, 5}, kStart}, {{20, 10}, kFlag}}));
    watch.onFrame = [&](const Shot& shot) {
        if (shot.level == 1) {
            watch.pressDuringDelay(kDown);
        } else if (shot.level == 2 && shot.frameOfLevel == 1) {
            watch.pressDuringDelay(kDown);
        } else if (shot.level == 2 && shot.frameOfLevel == 2) {
            watch.pressDuringDelay(characterKey('s'));
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    const std::vector<Shot> even = watch.framesOfLevel(2);
    ASSERT_EQ(even.size(), 8U);
    // The shot precedes the collision of its own frame, so the last life still counts here and is
    // gone only in the next shot.
    EXPECT_EQ(even.back().lives1, 1);
    if (GetParam().lost) {
        // Both cases have four waits, but different ones: here three intermissions and the defeat,
        // in the other branch two intermissions, the win and the victory screen.
        ASSERT_EQ(watch.waits.size(), 4U) << watch.order;
        const Shot& third_intermission = watch.waits[2];
        EXPECT_EQ(third_intermission.row(5), intermissionRow({3, "", 0, 0, 0, 3}, 5));
        const std::vector<Shot> last = watch.framesOfLevel(3);
        ASSERT_EQ(last.size(), 1U) << "lost in the first frame of the next level";
        // Player 2 was still flying up when EVEN.LEV ended.
        EXPECT_EQ(last[0].craft2.x, 100);
        EXPECT_EQ(last[0].craft2.y, 100);
        EXPECT_EQ(watch.waits[3].row(2), fullRow("Leider verloren"));
    } else {
        ASSERT_EQ(watch.waits.size(), 4U) << watch.order;
        // Player 1 has no life left, yet the game is won: lives are not looked at between the last
        // flag and the win.
        EXPECT_EQ(watch.waits[2].lives1, 0);
        EXPECT_EQ(watch.waits[2].row(2), fullRow("Gewonnen: Quendrafel"));
        EXPECT_EQ(watch.waits[3].row(1), fullRow("Cool: Quendrafel for two players wurde geschafft!!!!"));
    }
}

// The label becomes part of the test name, so it must be unique within the suite and made of
// letters, digits or underscores, without spaces.
INSTANTIATE_TEST_SUITE_P(GameFlow, LastLifeInACompletingFrame,
                         ::testing::Values(LastLifeCase{"LevelsFollow", {"LOSE.LEV", "EVEN.LEV", "LAST.LEV"}, true},
                                           LastLifeCase{"LastLevel", {"LOSE.LEV", "EVEN.LEV"}, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(GameFlow, EscapeEndsTheGameAtOnce) {
    writeLevel("ONE.LEV", levelBytes({{{5, 3}, kStart}, {{20, 10}, kFlag}}));
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 3) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(end.report, "");
    // No W follows the frames: Escape in the third frame ends the game without a defeat
    // announcement or a key wait.
    EXPECT_EQ(watch.order, "WFFF");
    EXPECT_TRUE(host.displayClosed());
    EXPECT_EQ(screenRowText(2).find("Leider"), std::string::npos);
}

TEST_F(GameFlow, AMissingLevelFileIsCreatedEmptyAndEndsAfterOneFrame) {
    // The second name is in lower case on purpose. The intermission must show it as listed, while
    // the file created for it is GONE.LEV.
    folder.writeLevelList({"ONE.LEV", "gone.lev"});
    // Player 1 falls onto the flag and ends the first level at (100, 102).
    folder.write("ONE.LEV", levelBytes({{{5, 3}, kStart}, {{5, 5}, kFlag}}));
    // Needed because this test reads the text and pixels of a frame's own shot, not just its
    // numbers.
    watch.keepFrameScreens = true;
    watch.onFrame = [&](const Shot& shot) {
        if (shot.level == 1 && shot.frameOfLevel == 1) {
            watch.pressDuringDelay(kDown);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_TRUE(folder.exists("GONE.LEV"));
    EXPECT_EQ(folder.read("GONE.LEV"), "");
    ASSERT_EQ(watch.waits.size(), 4U) << watch.order;
    EXPECT_EQ(watch.waits[1].row(3), fullRow("gone.lev"));
    const std::vector<Shot> gone = watch.framesOfLevel(2);
    // A level without objects is already complete, so it is won after its first frame.
    ASSERT_EQ(gone.size(), 1U);
    const Shot& only = gone[0];
    EXPECT_EQ(only.objectsLeft, 0);
    EXPECT_EQ(only.row(1), statusRow(0, 2999));
    EXPECT_EQ(only.craft1.x, 100);
    // An empty level has no start cell to place the craft, so both stay where the first level left
    // them. Player 1 stopped at 102, the first step of 3 from 60 that reaches row 5, since 99 / 20
    // still gives row 4.
    EXPECT_EQ(only.craft1.y, 102);
    EXPECT_EQ(only.craft2.x, 100);
    EXPECT_EQ(only.craft2.y, 60);
    Bitmap wanted;
    // A craft's image is drawn 10 pixels left of and above its position: (100, 102) gives (90,
    // 92), and player 2 at (100, 60) gives (90, 50).
    wanted.paint(90, 92, craftImage);
    wanted.paint(90, 50, markedCraftImage);
    EXPECT_EQ(pictureDifferences(Bitmap::ofBits(only.bits.data()), wanted, kBelowStatusLine), "")
        << "no tile, only the two craft";
    EXPECT_EQ(watch.waits[2].row(2), fullRow("Gewonnen: Quendrafel"));
}

struct NoStartCase {
    const char* label;
    bool fileExists;
};

void PrintTo(const NoStartCase& c, std::ostream* out) { *out << c.label; }

class FirstLevelWithoutStart : public GameTest, public ::testing::WithParamInterface<NoStartCase> {};

// A later level without a start can use the positions of the level before, but the first level has
// none to fall back on, so the program stops with an error.
TEST_P(FirstLevelWithoutStart, StopsWithError5InItsFirstFrame) {
    folder.writeLevelList({"NOSTART.LEV"});
    // In the other case the file is left out altogether, and the outcome must be the same.
    if (GetParam().fileExists) {
        folder.write("NOSTART.LEV", levelBytes({{{20, 10}, kFlag}}));
    }
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 1);
    // A search limited to position 0 checks for a prefix; the rest of the message is left open.
    EXPECT_EQ(end.report.rfind("Error 5 at pgm-ctr: ", 0), 0U) << end.report;
    EXPECT_EQ(watch.order, "W") << "the intermission, then no frame is shown";
    EXPECT_TRUE(host.displayClosed());
}

INSTANTIATE_TEST_SUITE_P(GameFlow, FirstLevelWithoutStart,
                         ::testing::Values(NoStartCase{"NoStartCell", true}, NoStartCase{"MissingFile", false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quendrafel::testing
