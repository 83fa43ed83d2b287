#include "tools/maker/level_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/tools/game_replay.hpp"
#include "tests/tools/maps.hpp"
#include "tools/maker/game_files.hpp"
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
    return std::any_of(report.findings.begin(), report.findings.end(), [&](const Finding& finding) {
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
}

TEST(Check, AFlagWalledInByStonesIsNamed) {
    const Level level = fixture("walled_in.txt");
    EXPECT_EQ(unreachableFlags(level), (std::vector<Place>{{22, 7}}));
    const LevelReport report = checkLevel(level, Position::kFirst);
    EXPECT_EQ(report.verdict, Verdict::kNotCompletable);
    EXPECT_FALSE(passes(report.verdict));
    EXPECT_TRUE(
        says(report, Severity::kProblem, "cannot be reached from the start without touching a stone: column 22, row 7"))
        << allOf(report);
}

TEST(Check, AGapInTheRingLetsTheCraftInOnlyIfAMoveCrossesIt) {
    // The ring is columns 21 to 23, rows 6 to 8. A craft moves down, up, or
    // sideways while sinking: it can slip in through a gap in the top
    // corners, never through one in the bottom corners.
    struct Gap {
        Place cell;
        bool letsIn;
    };
    for (const Gap gap : {Gap{{22, 6}, true}, Gap{{21, 6}, true}, Gap{{23, 6}, true}, Gap{{21, 7}, true},
                          Gap{{22, 8}, true}, Gap{{21, 8}, false}, Gap{{23, 8}, false}}) {
        Level level = fixture("walled_in.txt");
        level.set(gap.cell.column, gap.cell.row, kEmpty);
        EXPECT_EQ(unreachableFlags(level).empty(), gap.letsIn) << cellPlace(gap.cell.column, gap.cell.row);
    }
}

TEST(Check, FlagsTooFarApartForTheCountdown) {
    // Start in the middle of a serpentine of one-cell corridors, a flag at
    // each dead end: the horizontal way alone is over 7500 pixels at 3 a
    // frame, and every sideways frame sinks a pixel that an up frame must
    // win back, so no tour is shorter than about 3100 frames.
    const Level level = fixture("too_far.txt");
    EXPECT_TRUE(unreachableFlags(level).empty());
    const LevelReport report = checkLevel(level, Position::kFirst);
    EXPECT_EQ(report.verdict, Verdict::kNotCompletable);
    EXPECT_TRUE(says(report, Severity::kProblem, "no tour found that takes all 2 flags before the countdown runs out"))
        << allOf(report);
}

TEST(Check, LandingPadsOnTheWayMakeTheSameTourPossible) {
    // A pad in every gap of the same serpentine keeps setting the countdown
    // back to 600, and the tour runs past 3000 frames.
    const Level level = fixture("pads_in_time.txt");
    const LevelReport report = checkLevel(level, Position::kFirst);
    ASSERT_EQ(report.verdict, Verdict::kCompletable) << allOf(report);
    EXPECT_GT(report.tour->frames, 3000);
    EXPECT_GT(report.replay.padsTouched, 0);
    EXPECT_GE(report.replay.lowestCountdown, 1);
}

TEST(Check, APadOnTheOnlyWayOutLowersTheCountdownTo600) {
    const Level trapped = fixture("pad_trap.txt");
    const LevelReport report = checkLevel(trapped, Position::kFirst);
    EXPECT_EQ(report.verdict, Verdict::kNotCompletable) << allOf(report);
    EXPECT_TRUE(says(report, Severity::kProblem, "no tour found that takes the flag")) << allOf(report);
    EXPECT_TRUE(says(report, Severity::kProblem, "down as well as up")) << allOf(report);

    Level open = trapped;
    open.set(3, 2, kEmpty);
    const LevelReport without_pad = checkLevel(open, Position::kFirst);
    EXPECT_EQ(without_pad.verdict, Verdict::kCompletable) << allOf(without_pad);
    EXPECT_GT(without_pad.tour->frames, 600);
}

TEST(Check, TheNearestFlagFirstCanBeTheWrongOrder) {
    // The pad by the start leaves 600 frames. The flag next to the junction
    // is the nearest, but after it neither the far pad nor the far flag can
    // be reached in time: the tour has to fetch the far pad's 600 first.
    const Level level = fixture("pad_detour.txt");
    const LevelReport report = checkLevel(level, Position::kFirst);
    ASSERT_EQ(report.verdict, Verdict::kCompletable) << allOf(report);
    ASSERT_EQ(report.tour->taken.size(), 2U);
    EXPECT_EQ(report.tour->taken[0].flag, (Place{2, 6}));
    EXPECT_GE(report.replay.lowestCountdown, 1);
    const auto frames = playInGame(level, report.tour->keys);
    EXPECT_EQ(frames.back().flagsLeft, 0);
    EXPECT_EQ(frames.back().frame, report.tour->frames);
}

TEST(Check, NoStartCellDependsOnWhereTheLevelStands) {
    const Level level = levelOf(mapWith({{{4, 4}, 'F'}}));
    const LevelReport first = checkLevel(level, Position::kFirst);
    EXPECT_EQ(first.verdict, Verdict::kGameStops);
    EXPECT_TRUE(says(first, Severity::kProblem, "fatal error 5")) << allOf(first);
    const LevelReport later = checkLevel(level, Position::kLater);
    EXPECT_EQ(later.verdict, Verdict::kCannotCheck);
    EXPECT_TRUE(says(later, Severity::kProblem, "where the previous level left them")) << allOf(later);
    EXPECT_FALSE(passes(first.verdict));
    EXPECT_FALSE(passes(later.verdict));
}

TEST(Check, SeveralStartsTheLastInColumnOrderCounts) {
    // Column 3 row 9 comes after column 3 row 4 and after column 2 row 15.
    const Level level = levelOf(mapWith({{{3, 4}, 'S'}, {{3, 9}, 'S'}, {{2, 15}, 'S'}, {{8, 10}, 'F'}}));
    EXPECT_EQ(startCells(level).back(), (Place{3, 9}));
    const LevelReport report = checkLevel(level, Position::kFirst);
    EXPECT_TRUE(says(report, Severity::kWarning, "3 start cells")) << allOf(report);
    EXPECT_TRUE(says(report, Severity::kWarning, "both craft start at column 3, row 9")) << allOf(report);
    // From (60, 180) the flag's column begins 100 pixels to the right: 34
    // moves after the standing first frame, at (162, 214). From either other
    // start it would take longer.
    ASSERT_EQ(report.verdict, Verdict::kCompletable);
    EXPECT_EQ(report.tour->frames, 35);
}

TEST(Check, AShortFileIsPlayedWithEmptyCellsAfterItsEnd) {
    // 100 bytes: the start and the flag lie in columns 1 to 5.
    const std::string bytes = buildLevelFile(mapWith({{{1, 1}, 'S'}, {{5, 10}, 'F'}}), "m.txt").substr(0, 100);
    const LevelReport report = checkLevel(levelFromBytes(bytes), Position::kFirst);
    EXPECT_TRUE(says(report, Severity::kWarning, "the file is 100 bytes, not 540")) << allOf(report);
    EXPECT_TRUE(says(report, Severity::kWarning, "from column 6, row 11 on read as -1")) << allOf(report);
    EXPECT_EQ(report.verdict, Verdict::kCompletable) << allOf(report);
}

TEST(Check, ALongFileIsReadTo540Bytes) {
    const std::string bytes = buildLevelFile(mapWith({{{1, 1}, 'S'}, {{5, 10}, 'F'}}), "m.txt") + "\x01\x01";
    const LevelReport report = checkLevel(levelFromBytes(bytes), Position::kFirst);
    EXPECT_TRUE(says(report, Severity::kWarning, "542 bytes")) << allOf(report);
    EXPECT_EQ(report.verdict, Verdict::kCompletable);
}

TEST(Check, MeaninglessCellsAreNamedAndFlownThrough) {
    std::string bytes = buildLevelFile(mapWith({{{5, 5}, 'S'}, {{12, 5}, 'F'}}), "m.txt");
    for (int column = 6; column <= 11; ++column) {
        bytes[static_cast<std::size_t>(Level::index(column, 5))] = '1';
    }
    bytes[static_cast<std::size_t>(Level::index(20, 1))] = static_cast<char>(9);
    const LevelReport report = checkLevel(levelFromBytes(bytes), Position::kFirst);
    EXPECT_TRUE(says(report, Severity::kWarning, "6 cells hold byte 49 ('1')")) << allOf(report);
    EXPECT_TRUE(says(report, Severity::kWarning, "1 cell holds byte 9")) << allOf(report);
    EXPECT_TRUE(says(report, Severity::kNote, "not the digits")) << allOf(report);
    EXPECT_EQ(report.verdict, Verdict::kCompletable) << allOf(report);
}

TEST(Check, NoFlagEndsTheLevelAtOnce) {
    const LevelReport report = checkLevel(levelOf(mapWith({{{5, 5}, 'S'}, {{8, 8}, 'o'}})), Position::kFirst);
    EXPECT_EQ(report.verdict, Verdict::kEndsAtOnce);
    EXPECT_TRUE(passes(report.verdict));
    EXPECT_TRUE(says(report, Severity::kWarning, "no flag")) << allOf(report);
}

TEST(Check, ToursHoldInTheGamesOwnFrameLoop) {
    for (const char* name : {"pads_in_time.txt", "walled_in.txt"}) {
        SCOPED_TRACE(name);
        Level level = fixture(name);
        if (!unreachableFlags(level).empty()) {
            level.set(21, 6, kEmpty);  // open the ring at a corner
        }
        const Tour tour = findTour(level);
        ASSERT_TRUE(tour.complete);
        const auto frames = playInGame(level, tour.keys);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().frame, tour.frames);
        EXPECT_EQ(frames.back().flagsLeft, 0);
        EXPECT_EQ(frames.back().lives, 3);
        EXPECT_GT(frames.back().countdown, 0);
    }
}

}  // namespace
}  // namespace quendrafel::maker

namespace quendrafel::maker {
namespace {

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

}  // namespace
}  // namespace quendrafel::maker
