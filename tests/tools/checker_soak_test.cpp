// The checker against random levels and campaigns: every "completable" is
// flown in the game itself, and every "not completable" must follow from a
// bound worked out here on its own: stones that any tour must fly into
// against the lives player 1 can have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tests/support/game_folder.hpp"
#include "tests/tools/game_replay.hpp"
#include "tools/maker/check_printing.hpp"
#include "tools/maker/level_check.hpp"
#include "tools/maker/random_levels.hpp"
#include "tools/maker/replay.hpp"

namespace quendrafel::maker {
namespace {

// Cells count from 1, not 0. Neighbour loops ask this before they index, since a step off the edge
// would give another cell's index or none.
bool inside(int column, int row) { return column >= 1 && column <= kColumns && row >= 1 && row <= kRows; }

// For each flag the fewest stones on a walk of cells from the start (eight
// neighbours a step), by relaxing until nothing changes; the most of them.
int stonesOnWalks(const Level& level) {
    // back() needs at least one start cell, so callers must skip or repair levels without one.
    // With several, the last one found counts.
    const Place start = startCells(level).back();
    // 1 << 20 stands for "not reached yet": more than any walk could cost, yet far enough from the
    // int limit that adding a stone cannot overflow.
    std::vector<int> cost(static_cast<std::size_t>(kLevelBytes), 1 << 20);
    cost[static_cast<std::size_t>(Level::index(start.column, start.row))] = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (int column = 1; column <= kColumns; ++column) {
            for (int row = 1; row <= kRows; ++row) {
                int& here = cost[static_cast<std::size_t>(Level::index(column, row))];
                // A stone is paid for on entering its cell. A flag inside two closed rings of
                // stones therefore costs 2, and a gap in one ring brings it down to 1.
                const int own = level.at(column, row) == kStone ? 1 : 0;
                for (int dc = -1; dc <= 1; ++dc) {
                    for (int dr = -1; dr <= 1; ++dr) {
                        if (inside(column + dc, row + dr) &&
                            cost[static_cast<std::size_t>(Level::index(column + dc, row + dr))] + own < here) {
                            here = cost[static_cast<std::size_t>(Level::index(column + dc, row + dr))] + own;
                            // Costs only fall and never go below 0, so the passes come to an end.
                            // A lower cost is used at once by the cells after it in the same pass.
                            changed = true;
                        }
                    }
                }
            }
        }
    }
    // Takes the largest cost, not the sum: one stone may open the way to several flags, and a sum
    // could ask for more than a tour needs.
    int most = 0;
    for (const Place flag : cellsOf(level, kFlag)) {
        most = std::max(most, cost[static_cast<std::size_t>(Level::index(flag.column, flag.row))]);
    }
    return most;
}

// Pockets around flags (stone-free cells joined corner to corner) apart
// from the start's, counted when no stone borders two of them.
int separatePockets(const Level& level) {
    // -1 means not labelled; stones keep it to the end, which the stone loop below relies on.
    std::vector<int> label(static_cast<std::size_t>(kLevelBytes), -1);
    int labels = 0;
    for (int column = 1; column <= kColumns; ++column) {
        for (int row = 1; row <= kRows; ++row) {
            if (level.at(column, row) == kStone || label[static_cast<std::size_t>(Level::index(column, row))] >= 0) {
                continue;
            }
            std::vector<Place> stack{{column, row}};
            // Cells are labelled when pushed, not when popped, so each enters the stack once.
            label[static_cast<std::size_t>(Level::index(column, row))] = labels;
            while (!stack.empty()) {
                const Place at = stack.back();
                stack.pop_back();
                for (int dc = -1; dc <= 1; ++dc) {
                    for (int dr = -1; dr <= 1; ++dr) {
                        const Place to{at.column + dc, at.row + dr};
                        if (inside(to.column, to.row) && level.at(to.column, to.row) != kStone &&
                            label[static_cast<std::size_t>(Level::index(to.column, to.row))] < 0) {
                            label[static_cast<std::size_t>(Level::index(to.column, to.row))] = labels;
                            stack.push_back(to);
                        }
                    }
                }
            }
            ++labels;
        }
    }
    const Place start = startCells(level).back();
    const int home = label[static_cast<std::size_t>(Level::index(start.column, start.row))];
    std::vector<bool> flagged(static_cast<std::size_t>(labels));
    for (const Place flag : cellsOf(level, kFlag)) {
        const int pocket = label[static_cast<std::size_t>(Level::index(flag.column, flag.row))];
        // The start's own pocket is never flagged, as its flags can be reached without a stone.
        // Several flags in one pocket write the same value and count once.
        flagged[static_cast<std::size_t>(pocket)] = pocket != home;
    }
    // A stone that borders two flagged pockets joins them: count the groups.
    std::vector<int> group(static_cast<std::size_t>(labels));
    for (int i = 0; i < labels; ++i) {
        group[static_cast<std::size_t>(i)] = i;
    }
    // Follows the links up to the pocket that stands for its whole group, the one linked to
    // itself.
    const auto root = [&](int i) {
        while (group[static_cast<std::size_t>(i)] != i) {
            i = group[static_cast<std::size_t>(i)];
        }
        return i;
    };
    // One flight into a stone may open every pocket it borders, so those must count as one or the
    // bound would be too high. With three flagged pockets and a stone between two of them, the
    // result is 2.
    for (const Place stone : cellsOf(level, kStone)) {
        int first = -1;
        for (int dc = -1; dc <= 1; ++dc) {
            for (int dr = -1; dr <= 1; ++dr) {
                if (!inside(stone.column + dc, stone.row + dr)) {
                    continue;
                }
                const int pocket = label[static_cast<std::size_t>(Level::index(stone.column + dc, stone.row + dr))];
                if (pocket < 0 || !flagged[static_cast<std::size_t>(pocket)]) {
                    continue;
                }
                if (first < 0) {
                    first = pocket;
                } else {
                    // Links root to root, never pocket to pocket. If both are already in one
                    // group, the root is linked to itself again and no cycle arises.
                    group[static_cast<std::size_t>(root(pocket))] = root(first);
                }
            }
        }
    }
    int groups = 0;
    for (int i = 0; i < labels; ++i) {
        // Only flagged pockets were ever linked, so a group's root is flagged and each group is
        // counted once, at its root.
        groups += flagged[static_cast<std::size_t>(i)] && root(i) == i ? 1 : 0;
    }
    return groups;
}

// Each count is a lower bound by itself, so the larger is one too. Adding them could count the
// same stone twice.
int stonesNeeded(const Level& level) { return std::max(stonesOnWalks(level), separatePockets(level)); }

// Every flag that a flight from the start reaches with no stone in the way
// at all, frame by frame by the flight's own step.
bool everyFlagInReachWithoutStones(const Level& level) {
    // Works on a copy with the stones emptied; the flags stay where they are.
    Level open = level;
    std::replace(open.cells.begin(), open.cells.end(), static_cast<int>(kStone), static_cast<int>(kEmpty));
    const Place start = startCells(level).back();
    const int x0 = clampedX(kCellSize * start.column);
    const int y0 = clampedY(kCellSize * start.row);
    // One mark per position and per each of five values of v, with 40 spare pixels both ways. A v
    // outside 0 to 4 would run into the next position's marks.
    std::vector<bool> seen(static_cast<std::size_t>(kColumns * kCellSize + 40) * (kRows * kCellSize + 40) * 5);
    const auto index = [](const CraftAt& at) {
        // For x 1, y 0 and v 2 this gives (0 + 1) * 5 + 2 = 7.
        return (static_cast<std::size_t>(at.y) * (kColumns * kCellSize + 40) + static_cast<std::size_t>(at.x)) * 5 +
               static_cast<std::size_t>(at.v);
    };
    // The countdown is passed on unchanged from state to state and is not part of the index, so
    // time does not limit the search.
    std::vector<CraftAt> queue{{x0, y0, 0, 1'000'000}};
    seen[index(queue[0])] = true;
    std::vector<bool> touched(static_cast<std::size_t>(kLevelBytes));
    const auto cell_at = [&](int x, int y) { return open.at(cellOf(x), cellOf(y)); };
    // Goes by index because push_back may move the queue's storage while the loop runs. The marks
    // make the number of states finite, so it ends.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        for (const Key key : {Key::kNone, Key::kRight, Key::kLeft, Key::kUp, Key::kDown}) {
            const FrameStep step = stepFrame(queue[i], key, 1, cell_at);
            // Noted before the check for known states: a step may touch a flag and still end in a
            // state seen earlier.
            if (step.cell == kFlag) {
                touched[static_cast<std::size_t>(Level::index(step.place().column, step.place().row))] = true;
            }
            const CraftAt after{clampedX(step.x), clampedY(step.y), step.v, queue[i].countdown};
            if (!seen[index(after)]) {
                seen[index(after)] = true;
                queue.push_back(after);
            }
        }
    }
    const auto flags = cellsOf(level, kFlag);
    return std::all_of(flags.begin(), flags.end(), [&](const Place flag) {
        return touched[static_cast<std::size_t>(Level::index(flag.column, flag.row))];
    });
}

// QUENDRAFEL_SOAK_SCALE multiplies both, for a longer soak by hand.
std::uint64_t soakScale() {
    const char* scale = std::getenv("QUENDRAFEL_SOAK_SCALE");
    // A value that is 0 or not a number gives 1, so the soak never shrinks to nothing. A scale of
    // 3 gives 120 levels and 24 campaigns.
    return scale == nullptr ? 1 : std::max<std::uint64_t>(1, std::strtoull(scale, nullptr, 10));
}
const std::uint64_t kLevelSeeds = 40 * soakScale();
const std::uint64_t kCampaignSeeds = 8 * soakScale();

TEST(CheckerSoak, EveryCompletableLevelIsWonInTheGameAndEveryImpossibleOneIsBound) {
    RandomLevels levels(20270103);
    int decided = 0;
    for (std::uint64_t seed = 0; seed < kLevelSeeds; ++seed) {
        // The loop's seed only picks the family, in turn; the generator is the one made above with
        // a fixed number.
        const Level level = levels.of(static_cast<LevelFamily>(seed % kLevelFamilies));
        // Skipped levels still count in kLevelSeeds, so they weigh against the share that must be
        // decided at the end.
        if (startCells(level).empty() || flagCount(level) == 0) {
            continue;
        }
        const LevelReport report = checkLevel(level, Position::kFirst);
        SCOPED_TRACE(showLevelFile(levelToBytes(level)) + formatLevelReport(report, false));
        if (passes(report.verdict)) {
            ++decided;
            const auto frames = playInGame(level, report.tour->keys);
            ASSERT_FALSE(frames.empty());
            EXPECT_EQ(frames.back().flagsLeft, 0);
            EXPECT_EQ(frames.back().frame, report.tour->frames);
            // Compared with the report's own replay, not with 3, since a tour may lose lives to
            // stones and gain them from points.
            EXPECT_EQ(frames.back().lives, report.replay.purse.lives);
            EXPECT_GE(frames.back().lives, 1);
        } else if (report.verdict == Verdict::kNotCompletable) {
            ++decided;
            // The most lives player 1 can have, as if every point were collected. The division
            // drops the rest: 60 points give 3 + 2 = 5.
            const int lives = 3 + cellCount(level, kPoint) / 25;
            // Either reason is enough: the fewest stones already use up the most lives, or some
            // flag stays out of reach even with all stones gone.
            EXPECT_TRUE(stonesNeeded(level) >= lives || !everyFlagInReachWithoutStones(level))
                << "stones needed " << stonesNeeded(level) << ", lives " << lives;
        } else {
            EXPECT_EQ(report.verdict, Verdict::kNotDecided);
        }
    }
    // Guards against a checker that passes by giving up: of 40 levels, at least 21 must get a firm
    // verdict.
    EXPECT_GT(decided, static_cast<int>(kLevelSeeds) / 2);
}

TEST(CheckerSoak, EveryWinnableCampaignIsWonInTheGameAndEveryLostOneIsBound) {
    RandomLevels levels(31);
    for (std::uint64_t seed = 0; seed < kCampaignSeeds; ++seed) {
        quendrafel::testing::GameFolder folder;
        quendrafel::testing::writeTestSprites(folder);
        std::vector<std::string> names;
        std::vector<Level> campaign = levels.campaign();
        for (Level& level : campaign) {
            if (startCells(level).empty()) {
                // stonesNeeded reads the start cell below, so a level without one gets it at (1,
                // 1), over whatever was there.
                level.set(1, 1, kStart);
            }
            names.push_back("L" + std::to_string(names.size() + 1) + ".LEV");
            folder.write(names.back(), levelToBytes(level));
        }
        folder.writeLevelList(names);
        const auto list = checkLevelList(folder.path() / "LEV.INI");
        ASSERT_TRUE(list);
        std::string all;
        for (const ListEntry& entry : list->entries) {
            all += "level " + std::to_string(entry.number) + "\n" + showLevelFile(levelToBytes(*entry.level)) +
                   formatLevelReport(entry.report, false);
        }
        SCOPED_TRACE(all);
        // The tours, flown in the game, win exactly when the check says so.
        std::string problem;
        const auto demo = recordTours(folder.path() / "LEV.INI", *list, problem);
        ASSERT_TRUE(demo) << problem;
        if (list->campaign.winnable) {
            EXPECT_EQ(demo->end.reason, EndReason::Victory);
        }
        EXPECT_TRUE(replayDemo(*demo, folder.path(), false).asRecorded);
        // A level proved impossible: the stones of the levels so far against
        // three lives and one for every 25 of their points.
        int stones = 0;
        // Both totals run on across the levels, as lives do. Two levels needing 2 stones each,
        // with 30 points in all, reach 4 against 3 + 30 / 25 = 4, though neither level alone
        // reaches its limit. Points are summed before dividing, so 13 and 12 together earn a life.
        int points = 0;
        for (const ListEntry& entry : list->entries) {
            stones += stonesNeeded(*entry.level);
            points += cellCount(*entry.level, kPoint);
            if (entry.report.verdict == Verdict::kNotCompletable) {
                EXPECT_TRUE(stones >= 3 + points / 25 || !everyFlagInReachWithoutStones(*entry.level))
                    << "level " << entry.number << ": stones " << stones << ", points " << points;
                // The campaign cannot get past this level, so later entries have no bound to meet.
                break;
            }
            // An undecided level ends the count too; one that ends at once lets it go on to the
            // next entry.
            if (!passes(entry.report.verdict) && entry.report.verdict != Verdict::kEndsAtOnce) {
                break;
            }
        }
    }
}

}  // namespace
}  // namespace quendrafel::maker
