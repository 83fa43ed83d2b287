#include "tools/maker/level_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/support/game_folder.hpp"
#include "tests/tools/game_replay.hpp"
#include "tests/tools/maps.hpp"
#include "tools/maker/check_printing.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/replay.hpp"
#include "tools/maker/route_search.hpp"

namespace quendrafel::maker {
namespace {

using testing::levelOf;
using testing::mapWith;

Level fixture(const std::string& name) {
    const auto text = readWholeFile(std::string(QUENDRAFEL_MAKER_FIXTURES) + "/" + name);
    if (!text) {
        throw std::runtime_error("no fixture " + name);
    }
    return levelOf(*text);
}

bool says(const LevelReport& report, Severity severity, const std::string& part) {
    const std::vector<Finding> findings = findingsOf(report);
    return std::any_of(findings.begin(), findings.end(), [&](const Finding& finding) {
        return finding.severity == severity && finding.text.find(part) != std::string::npos;
    });
}

std::string allOf(const LevelReport& report) { return formatLevelReport(report, true); }

TEST(Check, AReachableFlagGetsTheShortestTour) {
    // Frame 1 stands still; from frame 2 on the craft moves 3 right and 1
    // down a frame from (200, 200): no craft is faster sideways, and after 34
    // moves, in frame 35, it is at (302, 234), in column 15, row 11.
    const Level level = levelOf(mapWith({{{10, 10}, 'S'}, {{15, 11}, 'F'}}));
    const LevelReport report = checkLevel(level, Position::kFirst);
    ASSERT_EQ(report.verdict, Verdict::kCompletable) << allOf(report);
    ASSERT_TRUE(report.tour);
    EXPECT_EQ(report.tour->frames, 35);
    EXPECT_EQ(report.replay.frames, 35);
    EXPECT_EQ(report.replay.lowestCountdown, 3000 - 35);
    EXPECT_TRUE(says(report, Severity::kOk, "in 35 frames")) << allOf(report);
    EXPECT_EQ(verdictLine(report).find("stone"), std::string::npos) << verdictLine(report);
}

// A stone acts when the craft's centre comes into its cell, not when the
// picture (x - 10 to x + 9, y - 10 to y + 9) merely covers it. At the start
// (200, 200) the picture covers the stones left of it (column 9 ends at
// x 199) and above it (row 9 ends at y 199): the tour right to the flag
// keeps them; one frame left (x 197) or up (y 196) flies into one.
TEST(Check, AStoneCountsWhenTheCentreEntersItsCellNotWhenThePictureCoversIt) {
    const Level level = levelOf(mapWith({{{10, 10}, 'S'}, {{9, 10}, '#'}, {{10, 9}, '#'}, {{12, 10}, 'F'}}));
    const LevelReport report = checkLevel(level, Position::kFirst);
    ASSERT_EQ(report.verdict, Verdict::kCompletable) << allOf(report);
    EXPECT_TRUE(report.tour->stones.empty()) << allOf(report);
    const auto flown = playInGame(level, report.tour->keys);
    ASSERT_FALSE(flown.empty());
    EXPECT_EQ(flown.back().flagsLeft, 0);
    EXPECT_EQ(flown.back().lives, 3);
    for (const Key key : {Key::kLeft, Key::kUp}) {
        SCOPED_TRACE(keyName(key));
        const std::vector<Key> keys{key, Key::kNone};
        const SoloPlay play = playSolo(level, keys);
        ASSERT_EQ(play.stones.size(), 1U);
        EXPECT_EQ(play.stones[0].frame, 2);
        EXPECT_EQ(play.last.lives, 2);
        const auto game = playInGame(level, keys);
        ASSERT_EQ(game.size(), 2U);
        EXPECT_EQ(game[0].lives, 3);
        EXPECT_EQ(game[1].lives, 2);
    }
}

TEST(Check, AFlagWalledInByStonesIsNamedAndTakenAtTheCostOfALife) {
    const Level level = fixture("walled_in.txt");
    EXPECT_EQ(unreachableFlags(level), (std::vector<Place>{{22, 7}}));
    const LevelReport report = checkLevel(level, Position::kFirst);
    EXPECT_EQ(report.verdict, Verdict::kCompletableAtCost) << allOf(report);
    EXPECT_TRUE(passes(report.verdict));
    EXPECT_EQ(verdictLine(report), "completable at the cost of 1 life");
    EXPECT_TRUE(
        says(report, Severity::kNote, "cannot be reached from the start without touching a stone: column 22, row 7"))
        << allOf(report);
    ASSERT_EQ(report.tour->stones.size(), 1U);
    const Place stone = report.tour->stones[0].cell;
    EXPECT_EQ(level.at(stone.column, stone.row), kStone);
    EXPECT_TRUE(says(report, Severity::kOk, "it flies into 1 stone (" + cellPlace(stone.column, stone.row) + ")"))
        << allOf(report);
}

// Stone walls around flags, each verdict as lives, and every tour that
// proves one flown in the game's own frame loop to the flags and lives that
// the check claims.
struct WallCase {
    const char* map;
    Verdict verdict;
    int livesLost;
    const char* says;  // a part of the verdict's reason
};

class StoneWalls : public ::testing::TestWithParam<WallCase> {};

TEST_P(StoneWalls, CostLivesAndTheToursHoldInTheGame) {
    const WallCase& c = GetParam();
    const Level level = fixture(c.map);
    const LevelReport report = checkLevel(level, Position::kFirst);
    ASSERT_EQ(report.verdict, c.verdict) << allOf(report);
    EXPECT_NE(allOf(report).find(c.says), std::string::npos) << allOf(report);
    if (!passes(report.verdict)) {
        return;
    }
    EXPECT_EQ(report.livesLost, c.livesLost);
    ASSERT_TRUE(report.tour);
    ASSERT_EQ(report.tour->stones.size(), static_cast<std::size_t>(c.livesLost));
    for (const CellEvent& stone : report.tour->stones) {
        EXPECT_EQ(level.at(stone.cell.column, stone.cell.row), kStone) << cellPlace(stone.cell.column, stone.cell.row);
    }
    const auto frames = playInGame(level, report.tour->keys);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().frame, report.tour->frames);
    EXPECT_EQ(frames.back().flagsLeft, 0);
    EXPECT_EQ(frames.back().lives, report.replay.purse.lives);
    EXPECT_EQ(frames.back().points, report.replay.purse.points);
    // Three lives, one for every 25 points, one lost to each stone.
    EXPECT_EQ(frames.back().lives, 3 + frames.back().points / 25 - c.livesLost);
    EXPECT_GE(frames.back().lives, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, StoneWalls,
    ::testing::Values(
        WallCase{"one_wall.txt", Verdict::kCompletableAtCost, 1, "=> completable at the cost of 1 life"},
        WallCase{"two_walls.txt", Verdict::kCompletableAtCost, 2, "=> completable at the cost of 2 lives"},
        // The third stone would take the last life: the game is lost a frame later.
        WallCase{"three_walls.txt", Verdict::kNotCompletable, 0,
                 "every tour flies into at least 3 stones with at most 3 lives to lose"},
        // The same walls, and 25 points on the way earn the fourth life first.
        WallCase{"three_walls_points.txt", Verdict::kCompletableAtCost, 3, "=> completable at the cost of 3 lives"},
        // Points away from the walls: the tour fetches 25 of them first.
        WallCase{"three_walls_points_aside.txt", Verdict::kCompletableAtCost, 3,
                 "=> completable at the cost of 3 lives"},
        // Points behind a wall of their own: a life from them is not ruled out.
        WallCase{"three_walls_points_walled.txt", Verdict::kNotDecided, 0, "nor ruled out"},
        // The flag in the ring is a trap: no way out but another stone. The
        // open flags come first.
        WallCase{"walled_and_free.txt", Verdict::kCompletableAtCost, 1, "=> completable at the cost of 1 life"},
        // Through the stone is shorter than around the wall; no life is lost.
        WallCase{"stone_shortcut.txt", Verdict::kCompletable, 0, "=> completable without losing a life"},
        // The serpentine is too long for both flags without a stone, and a
        // stone that cuts it short wins.
        WallCase{"too_far.txt", Verdict::kCompletableAtCost, 1, "=> completable at the cost of 1 life"},
        // A pad beside the start sets the countdown to 600; a stone below it
        // opens the way down.
        WallCase{"pad_trap.txt", Verdict::kCompletableAtCost, 1, "=> completable at the cost of 1 life"},
        // Pads on the way keep the countdown up: no stone needed.
        WallCase{"pad_detour.txt", Verdict::kCompletable, 0, "it touches landing pads"},
        WallCase{"pads_in_time.txt", Verdict::kCompletable, 0, "it touches landing pads"},
        // Two flags, each in a ring of eight stones: the craft must leave
        // each ring by the stone it came in by, one life a ring.
        WallCase{"two_rings.txt", Verdict::kCompletableAtCost, 2, "=> completable at the cost of 2 lives"},
        // Four rings that share no stone cost four lives: one more than
        // player 1 has to lose.
        WallCase{"four_rings.txt", Verdict::kNotCompletable, 0,
                 "every tour flies into at least 4 stones with at most 3 lives to lose"},
        // Pads at the start, and six lanes behind two-stone walls: 600
        // frames do not reach the far flag, nor does one wall flown through;
        // no bound rules it out.
        WallCase{"out_of_time.txt", Verdict::kNotDecided, 0, "cannot rule out a tour that it did not try"}),
    [](const ::testing::TestParamInfo<WallCase>& info) {
        return testing::testName(std::string(info.param.map).substr(0, std::string(info.param.map).find('.')));
    });

TEST(Check, ASearchOutOfItsBudgetDecidesNothing) {
    const Level level = fixture("two_walls.txt");
    const TourSearch cut_short = searchTour(level, {}, 10'000);
    EXPECT_TRUE(cut_short.outOfBudget);
    EXPECT_FALSE(cut_short.tour.complete);
    const TourSearch whole = searchTour(level);
    EXPECT_FALSE(whole.outOfBudget);
    EXPECT_TRUE(whole.tour.complete);
    EXPECT_EQ(whole.fewestStones, 2);
    // The whole search needs more than the cut one was given.
    EXPECT_GT(whole.states, 10'000U);
    const LevelReport report = checkLevel(level, Position::kFirst, {}, 10'000);
    EXPECT_EQ(report.verdict, Verdict::kNotDecided);
    EXPECT_FALSE(passes(report.verdict));
    EXPECT_TRUE(says(report, Severity::kProblem, "the search stopped at its budget of 10000 states")) << allOf(report);
}

// The bound on stones needs no tour: cut short by its budget, the search
// still proves three rings too many for three lives.
TEST(Check, TooManyStonesForTheLivesIsProvedWithoutATour) {
    const LevelReport report = checkLevel(fixture("three_walls.txt"), Position::kFirst, {}, 10'000);
    ASSERT_FALSE(report.tour && report.tour->complete);
    EXPECT_EQ(report.verdict, Verdict::kNotCompletable) << allOf(report);
    EXPECT_TRUE(says(report, Severity::kProblem,
                     "no tour found that takes the flag, and every tour flies into at least 3 stones with at most 3 "
                     "lives to lose"))
        << allOf(report);
}

// The start at 2,2 and each flag in a ring of the eight stones around it.
std::map<std::pair<int, int>, char> ringedFlags(const std::vector<std::pair<int, int>>& flags) {
    std::map<std::pair<int, int>, char> cells{{{2, 2}, 'S'}};
    for (const auto& [column, row] : flags) {
        for (int dc = -1; dc <= 1; ++dc) {
            for (int dr = -1; dr <= 1; ++dr) {
                cells[{column + dc, row + dr}] = dc == 0 && dr == 0 ? 'F' : '#';
            }
        }
    }
    return cells;
}

// The stones that every tour flies into at least: the most for one flag
// over walks of cells (a diagonal step slips between two stones that meet
// at a corner, as a craft flying down and sideways does), or one for each
// pocket around flags whose walls share no stone, whichever is more.
TEST(Check, TheLeastStonesCountWallsOnAWalkAndPocketsWithWallsOfTheirOwn) {
    struct Case {
        std::string map;
        int walk;
        int pockets;
    };
    for (const Case& c : {
             Case{mapWith({{{2, 2}, 'S'}, {{20, 9}, 'F'}}), 0, 0},
             Case{mapWith(ringedFlags({{20, 9}})), 1, 1},
             // Two flags in rings of their own: a stone for each.
             Case{mapWith(ringedFlags({{5, 9}, {20, 9}})), 1, 2},
             // Two rings side by side share a column of stones: one stone
             // of it could open both, so they count once.
             Case{mapWith(ringedFlags({{5, 9}, {7, 9}})), 1, 1},
             // Two flags in one pocket: one stone opens both.
             Case{mapWith([] {
                      auto cells = ringedFlags({{10, 9}});
                      cells[{10, 8}] = 'F';
                      cells[{10, 7}] = '#';
                      cells[{9, 7}] = '#';
                      cells[{11, 7}] = '#';
                      cells[{9, 6}] = '#';
                      cells[{10, 6}] = '#';
                      cells[{11, 6}] = '#';
                      cells[{9, 8}] = '#';
                      cells[{11, 8}] = '#';
                      return cells;
                  }()),
                  1, 1},
             // Stones on a diagonal: corners touch, so a walk steps through.
             Case{mapWith({{{2, 2}, 'S'}, {{3, 3}, 'F'}, {{3, 2}, '#'}, {{2, 3}, '#'}, {{1, 3}, '#'}, {{3, 1}, '#'}}),
                  0, 0},
         }) {
        const Level level = levelOf(c.map);
        EXPECT_EQ(walkStones(level), c.walk) << c.map;
        EXPECT_EQ(pocketStones(level), c.pockets) << c.map;
        EXPECT_EQ(leastStones(level), std::max(c.walk, c.pockets)) << c.map;
    }
    EXPECT_EQ(leastStones(fixture("two_walls.txt")), 2);
    EXPECT_EQ(leastStones(fixture("three_walls.txt")), 3);
    // Points behind their own wall: the lives they may give are not ruled
    // out, and the bound stays that of the flag's three rings.
    EXPECT_EQ(leastStones(fixture("three_walls_points_walled.txt")), 3);
    EXPECT_EQ(leastStones(fixture("stone_shortcut.txt")), 0);
    EXPECT_EQ(leastStones(fixture("two_rings.txt")), 2);
    EXPECT_EQ(leastStones(fixture("four_rings.txt")), 4);
}

// A list is flown as one game: the lives that one level's tour loses are
// gone in the next. Each of these levels costs a life.
TEST(ListCheck, LivesCarryOverFromLevelToLevel) {
    for (const std::size_t levels : {2U, 3U}) {
        SCOPED_TRACE(std::to_string(levels) + " levels");
        quendrafel::testing::GameFolder folder;
        quendrafel::testing::writeTestSprites(folder);
        const std::string bytes = levelToBytes(fixture("one_wall.txt"));
        std::vector<std::string> names;
        for (std::size_t i = 0; i < levels; ++i) {
            names.push_back("L" + std::to_string(i + 1) + ".LEV");
            folder.write(names.back(), bytes);
        }
        folder.writeLevelList(names);
        const auto list = checkLevelList(folder.path() / "LEV.INI");
        ASSERT_TRUE(list);
        // The third level meets player 1 with the one life left: flying into
        // its stone loses the game.
        for (const ListEntry& entry : list->entries) {
            EXPECT_EQ(entry.report.verdict, entry.number < 3 ? Verdict::kCompletableAtCost : Verdict::kNotCompletable)
                << allOf(entry.report);
        }
        const CampaignFlight& campaign = list->campaign;
        EXPECT_EQ(campaign.winnable, levels == 2);
        EXPECT_EQ(campaign.livesLost, 2);
        EXPECT_EQ(campaign.fewestLives, 1);
        EXPECT_EQ(campaign.stopsAt, levels == 2 ? 0 : 3);
        // Each level needs a stone, and no point gives a life back: three
        // levels take all three lives, however they are flown.
        EXPECT_EQ(campaign.proven, levels == 3);
        if (levels == 3) {
            EXPECT_EQ(campaign.proof,
                      "no flight gets past level 3: any flight of levels 1 to 3 flies into at least 3 stones, and "
                      "player 1 has at most 3 lives to lose by then");
        }

        // The game itself, flying the tours: won with one life left, or lost
        // in the third level.
        std::string problem;
        const auto demo = recordTours(folder.path() / "LEV.INI", *list, problem);
        ASSERT_TRUE(demo) << problem;
        EXPECT_EQ(demo->end.reason, levels == 2 ? EndReason::Victory : EndReason::Defeat);
        const ReplayResult replayed = replayDemo(*demo, folder.path(), false);
        EXPECT_TRUE(replayed.asRecorded) << replayed.verdict;
        ASSERT_EQ(replayed.levels.size(), levels);
        EXPECT_EQ(replayed.levels[0].lives1, 2);
        EXPECT_EQ(replayed.levels.back().lives1, 3 - static_cast<int>(levels));
    }
}

// A level whose tour cannot take every flag is flown as far as its best
// attempt goes, then left with Escape: the serpentine too long for the
// countdown, whose nearer flag is taken.
TEST(ListCheck, TheDemoFliesTheBestAttemptOfAnUnfinishedLevel) {
    quendrafel::testing::GameFolder folder;
    quendrafel::testing::writeTestSprites(folder);
    folder.write("A.LEV", levelToBytes(fixture("out_of_time.txt")));
    folder.writeLevelList({"A.LEV"});
    const auto list = checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(list);
    const LevelReport& report = list->entries[0].report;
    ASSERT_EQ(report.verdict, Verdict::kNotDecided) << allOf(report);
    ASSERT_TRUE(report.tour);
    ASSERT_EQ(report.tour->taken.size(), 1U) << allOf(report);
    EXPECT_FALSE(list->campaign.winnable);
    EXPECT_FALSE(list->campaign.proven) << list->campaign.proof;
    EXPECT_EQ(list->campaign.stopsAt, 1);
    std::string problem;
    const auto demo = recordTours(folder.path() / "LEV.INI", *list, problem);
    ASSERT_TRUE(demo) << problem;
    int flags_left = -1;
    const ReplayResult replayed =
        replayDemo(*demo, folder.path(), false, [&](const FrameRecord& frame) { flags_left = frame.flagsLeft; });
    EXPECT_TRUE(replayed.asRecorded) << replayed.verdict;
    EXPECT_EQ(replayed.end.reason, EndReason::Escape);
    EXPECT_EQ(flags_left, 1);
}

// The tours stop at a level that is not decided; a later level at which the
// game stops proves the campaign lost all the same.
TEST(ListCheck, ALaterLevelCanProveTheCampaignLost) {
    quendrafel::testing::GameFolder folder;
    folder.write("A.LEV", levelToBytes(fixture("out_of_time.txt")));
    folder.write("LEV.INI", "A.LEV\r\nBAD*.LEV\r\n");
    const auto list = checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->entries[0].report.verdict, Verdict::kNotDecided);
    EXPECT_EQ(list->entries[1].report.verdict, Verdict::kGameStops);
    EXPECT_EQ(list->campaign.stopsAt, 1);
    EXPECT_TRUE(list->campaign.proven);
    EXPECT_EQ(list->campaign.proof, "no flight gets past level 2: the game stops there");
}

TEST(Check, TellsATourInFramesAndInRealSeconds) {
    // From the clamped start (31, 32) the fastest way right is 3 across and 1
    // down a frame: 190 moves reach x 601, y 222 (column 30, row 11) in frame
    // 191. A frame lasts two clock ticks, 2 x 65536 / 1193182 s: 21 s, not
    // the 19 s that ten frames a second would make of it.
    const Level level = levelOf(mapWith({{{1, 1}, 'S'}, {{30, 11}, 'F'}}));
    const LevelReport report = checkLevel(level, Position::kFirst);
    ASSERT_EQ(report.verdict, Verdict::kCompletable) << allOf(report);
    EXPECT_TRUE(says(report, Severity::kOk, "a tour takes the flag in 191 frames (about 21 s)")) << allOf(report);
    const Level two = levelOf(mapWith({{{1, 1}, 'S'}, {{30, 11}, 'F'}, {{30, 13}, 'F'}}));
    EXPECT_TRUE(says(checkLevel(two, Position::kFirst), Severity::kOk, "a tour takes all 2 flags in"));
}

// The corridors campaign: a corridor between stone columns 14 and 16 from
// the start at the top to the flag at the bottom, with points in it; then a
// level behind three walls of stones with five points before them.
std::string corridor(int points) {
    std::map<std::pair<int, int>, char> cells{{{15, 1}, 'S'}, {{15, 18}, 'F'}};
    for (int row = 1; row <= 18; ++row) {
        cells[{14, row}] = '#';
        cells[{16, row}] = '#';
    }
    for (int row = 2; row < 2 + points; ++row) {
        cells[{15, row}] = 'o';
    }
    return mapWith(cells);
}

std::string threeWallsAndFivePoints() {
    std::map<std::pair<int, int>, char> cells{{{5, 9}, 'S'}, {{25, 9}, 'F'}};
    for (int row = 1; row <= 18; ++row) {
        for (const int column : {10, 12, 14}) {
            cells[{column, row}] = '#';
        }
    }
    for (int column = 1; column <= 5; ++column) {
        cells[{column, 3}] = 'o';
    }
    return mapWith(cells);
}

// Four walls, and a column of 18 points before them.
std::string fourWallsAndEighteenPoints() {
    std::map<std::pair<int, int>, char> cells{{{5, 9}, 'S'}, {{25, 9}, 'F'}};
    for (int row = 1; row <= 18; ++row) {
        for (const int column : {10, 12, 14, 16}) {
            cells[{column, row}] = '#';
        }
        cells[{3, row}] = 'o';
    }
    return mapWith(cells);
}

struct CarriedCase {
    int secondPoints;  // points in the second corridor
    int walls;         // in the third level: 3 with 5 points, 4 with 18
    Verdict third;
};

class CarriedPurse : public ::testing::TestWithParam<CarriedCase> {};

// Player 1 comes to the third level with the points of the two corridors:
// with 20 its five points make the 25th and a fourth life, and the three
// walls can be flown through; with 19 they make 24, and every flight loses
// the game at the third wall. With 32 the fourth life is won already and 7
// points count towards the next: the 18 before four walls make the 25th
// and a fifth life with them, 24 with 31 brought. The game, flying the
// tours, agrees.
TEST_P(CarriedPurse, LivesAndPointsCarryIntoTheNextLevelsCheck) {
    const CarriedCase& c = GetParam();
    const int carried = 16 + c.secondPoints;
    const int own = c.walls == 3 ? 5 : 18;
    quendrafel::testing::GameFolder folder;
    quendrafel::testing::writeTestSprites(folder);
    folder.write("L1.LEV", levelToBytes(levelOf(corridor(16))));
    folder.write("L2.LEV", levelToBytes(levelOf(corridor(c.secondPoints))));
    folder.write("L3.LEV",
                 levelToBytes(levelOf(c.walls == 3 ? threeWallsAndFivePoints() : fourWallsAndEighteenPoints())));
    folder.writeLevelList({"L1.LEV", "L2.LEV", "L3.LEV"});
    const auto list = checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(list);
    const LevelReport& third = list->entries[2].report;
    ASSERT_EQ(third.verdict, c.third) << allOf(third);
    ASSERT_TRUE(third.facts);
    const int lives = 3 + carried / 25;
    EXPECT_EQ(third.facts->arrival.purse.points, carried);
    EXPECT_EQ(third.facts->arrival.purse.bonus, carried % 25);
    EXPECT_EQ(third.facts->arrival.purse.lives, lives);
    EXPECT_TRUE(says(third, Severity::kOk,
                     "player 1 comes with " + std::to_string(lives) + " lives and " + std::to_string(carried) +
                         " points (" + std::to_string(carried % 25) + " towards the next life)"))
        << allOf(third);
    EXPECT_EQ(list->campaign.winnable, c.third == Verdict::kCompletableAtCost);
    if (c.third == Verdict::kCompletableAtCost) {
        EXPECT_EQ(third.livesLost, c.walls);
    } else {
        EXPECT_TRUE(list->campaign.proven) << list->campaign.proof;
        EXPECT_TRUE(says(third, Severity::kProblem, "with at most " + std::to_string(c.walls) + " lives to lose"))
            << allOf(third);
    }

    std::string problem;
    const auto demo = recordTours(folder.path() / "LEV.INI", *list, problem);
    ASSERT_TRUE(demo) << problem;
    EXPECT_EQ(demo->end.reason, c.third == Verdict::kCompletableAtCost ? EndReason::Victory : EndReason::Defeat);
    const ReplayResult replayed = replayDemo(*demo, folder.path(), false);
    EXPECT_TRUE(replayed.asRecorded) << replayed.verdict;
    ASSERT_EQ(replayed.levels.size(), 3U);
    EXPECT_EQ(replayed.levels[1].points1, carried);
    if (c.third == Verdict::kCompletableAtCost) {
        // The last point gave a life; each wall's stone took one.
        EXPECT_EQ(replayed.levels[2].points1, carried + own);
        EXPECT_EQ(replayed.levels[2].lives1, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Corridors, CarriedPurse,
                         ::testing::Values(CarriedCase{4, 3, Verdict::kCompletableAtCost},
                                           CarriedCase{3, 3, Verdict::kNotCompletable},
                                           CarriedCase{16, 4, Verdict::kCompletableAtCost},
                                           CarriedCase{15, 4, Verdict::kNotCompletable}),
                         [](const ::testing::TestParamInfo<CarriedCase>& info) {
                             return "SecondWith" + std::to_string(info.param.secondPoints) + "Points" +
                                    (info.param.walls == 4 ? "ThenFourWalls" : "");
                         });

// A later level that is missing (the game creates it empty) or empty is
// over after its first frame: a note, and the campaign goes on past it.
TEST(ListCheck, AMissingOrEmptyLaterLevelIsOverAtOnce) {
    quendrafel::testing::GameFolder folder;
    quendrafel::testing::writeTestSprites(folder);
    folder.write("A.LEV", levelToBytes(fixture("one_wall.txt")));
    folder.write("EMPTY.LEV", "");
    folder.writeLevelList({"A.LEV", "EMPTY.LEV", "MISSING.LEV", "A.LEV"});
    const auto list = checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(list);
    for (const std::size_t i : {1U, 2U}) {
        const LevelReport& report = list->entries[i].report;
        EXPECT_EQ(report.verdict, Verdict::kEndsAtOnce) << allOf(report);
        EXPECT_FALSE(passes(report.verdict));
        EXPECT_FALSE(says(report, Severity::kProblem, "")) << allOf(report);
        EXPECT_EQ(verdictLine(report), "over at once (no flag)");
    }
    EXPECT_EQ(list->entries[3].report.verdict, Verdict::kCompletableAtCost) << allOf(list->entries[3].report);
    EXPECT_TRUE(list->campaign.winnable) << list->campaign.why;
    EXPECT_EQ(list->campaign.overAtOnce, (std::vector<int>{2, 3}));
    const auto lines = campaignLines(list->campaign);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "level 2 has no flag: it is over after its first frame"),
              lines.end());

    // Without the missing file the game, flying the tours, wins.
    folder.writeLevelList({"A.LEV", "EMPTY.LEV", "A.LEV"});
    const auto flown = checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(flown);
    EXPECT_TRUE(flown->campaign.winnable);
    std::string problem;
    const auto demo = recordTours(folder.path() / "LEV.INI", *flown, problem);
    ASSERT_TRUE(demo) << problem;
    EXPECT_EQ(demo->end.reason, EndReason::Victory);
    EXPECT_TRUE(replayDemo(*demo, folder.path(), false).asRecorded);
}

// The countdown's last frames: up from the start over a pad (the countdown
// is 600 after frame 6, its last frame on the pad), against the top, then
// right into the flag in the next column, seven frames after the key. A
// flag taken in frame 605 (countdown 1) wins; in frame 606 the countdown is
// 0 and the game is lost before the flag counts. The game and the flight
// agree frame by frame.
TEST(Flight, AFlagOnTheCountdownsLastFrameCountsAndOneFrameLaterItDoesNot) {
    const Level level = levelOf(mapWith({{{15, 9}, 'S'}, {{15, 8}, '='}, {{16, 1}, 'F'}}));
    struct Case {
        int rightAt;
        int frames;
        int countdown;
        SoloPlay::End end;
    };
    for (const Case& c : {Case{597, 604, 2, SoloPlay::End::kCompleted}, Case{598, 605, 1, SoloPlay::End::kCompleted},
                          Case{599, 606, 0, SoloPlay::End::kLost}}) {
        SCOPED_TRACE("right in frame " + std::to_string(c.rightAt));
        std::vector<Key> keys(static_cast<std::size_t>(c.rightAt + 10), Key::kNone);
        keys[0] = Key::kUp;
        keys[static_cast<std::size_t>(c.rightAt - 1)] = Key::kRight;
        const SoloPlay play = playSolo(level, keys);
        EXPECT_EQ(play.end, c.end);
        EXPECT_EQ(play.frames, c.frames);
        EXPECT_EQ(play.last.countdown, c.countdown);
        EXPECT_EQ(play.flagsTaken, c.end == SoloPlay::End::kCompleted ? 1 : 0);
        const auto game = playInGame(level, keys);
        ASSERT_FALSE(game.empty());
        EXPECT_EQ(game.back().frame, c.frames);
        EXPECT_EQ(game.back().countdown, c.countdown);
        EXPECT_EQ(game.back().flagsLeft, c.end == SoloPlay::End::kCompleted ? 0 : 1);
    }
}

// After a level that the tours do not get past, the next is checked with a
// guess of what player 1 brings, never more than any flight could: three
// rings and a life's points behind a wall of their own leave at most one
// life, and the next level's stone takes it.
TEST(ListCheck, ALevelAfterAnUndecidedOneIsCheckedWithNoMoreThanAnyFlightBrings) {
    quendrafel::testing::GameFolder folder;
    folder.write("A.LEV", levelToBytes(fixture("three_walls_points_walled.txt")));
    folder.write("B.LEV", levelToBytes(fixture("one_wall.txt")));
    folder.writeLevelList({"A.LEV", "B.LEV"});
    const auto list = checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->entries[0].report.verdict, Verdict::kNotDecided) << allOf(list->entries[0].report);
    const LevelReport& second = list->entries[1].report;
    ASSERT_TRUE(second.facts);
    EXPECT_EQ(second.facts->arrival.guessedAfter, 1);
    EXPECT_EQ(second.facts->arrival.richest.lives, 1);
    EXPECT_EQ(second.facts->arrival.purse.lives, 1);
    EXPECT_EQ(second.verdict, Verdict::kNotCompletable) << allOf(second);
    EXPECT_TRUE(says(second, Severity::kNote, "the tours do not get past level 1")) << allOf(second);
    EXPECT_TRUE(list->campaign.proven) << list->campaign.proof;
}

// Four rings take more lives than player 1 has: a level after them is never
// reached, whatever points it holds.
TEST(ListCheck, ALevelAfterTheLastLifeIsNotCompletable) {
    quendrafel::testing::GameFolder folder;
    folder.write("A.LEV", levelToBytes(fixture("four_rings.txt")));
    folder.write("B.LEV", levelToBytes(fixture("three_walls_points.txt")));
    folder.writeLevelList({"A.LEV", "B.LEV"});
    const auto list = checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->entries[0].report.verdict, Verdict::kNotCompletable);
    const LevelReport& second = list->entries[1].report;
    EXPECT_EQ(second.verdict, Verdict::kNotCompletable) << allOf(second);
    EXPECT_TRUE(says(second, Severity::kProblem, "the game is lost before this level")) << allOf(second);
    // No guess of what player 1 brings is told: no life is left to bring.
    EXPECT_FALSE(says(second, Severity::kNote, "checked as if")) << allOf(second);
}

}  // namespace
}  // namespace quendrafel::maker
