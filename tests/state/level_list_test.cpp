// LEV.INI: which names it gives and in which order the levels are played.
// How a bad list stops the game is a part of the bad-input table.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "state/levels.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"
#include "tests/support/screen_texts.hpp"

namespace quendrafel::testing {
namespace {

// A level that ends after its first frame: a start cell and no flag.
std::string quickLevel() { return levelBytes({{{5, 3}, 5}}); }

// `list` is the exact content of LEV.INI, and `names` is what the game must read from it. The
// label becomes part of the test's name, so it must be unique and made of letters and digits.
struct ListCase {
    const char* label;
    std::string list;
    std::vector<std::string> names;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.label; }

class LevelList : public ::testing::TestWithParam<ListCase> {};

TEST_P(LevelList, NamesTheLevelsPlayedInOrder) {
    const ListCase& c = GetParam();
    GameFolder folder;
    writeTestSprites(folder);
    folder.write("LEV.INI", c.list);
    // Every expected name gets a file, so a name read differently, say with its trailing blanks
    // cut off, would not match the files written here.
    for (const auto& name : c.names) {
        folder.write(name, quickLevel());
    }
    HeadlessHost host;
    GameWatch watch(host);
    const GameEnd end = playGame(host);

    EXPECT_EQ(end.exitStatus, 0) << end.report;
    // Two names give four waits: an intermission for each level, then the winning screen and one
    // more. This has to be an ASSERT, because the checks below index into the waits.
    ASSERT_EQ(watch.waits.size(), c.names.size() + 2) << watch.order;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
        const Shot& intermission = watch.waits[i];
        EXPECT_EQ(intermission.levelCount, static_cast<float>(c.names.size()));
        EXPECT_EQ(intermission.row(2), intermissionRow({static_cast<int>(i) + 1, ""}, 2));
        EXPECT_EQ(intermission.row(3), fullRow(c.names[i])) << "level " << i + 1;
        // Level numbers start at 1, so the first name is in entry 1, not 0.
        EXPECT_EQ(levelFiles.names[i + 1], c.names[i]);
    }
    EXPECT_EQ(watch.frames.size(), c.names.size()) << "one frame a level";
    // The wait after the last intermission shows the winning text. It is on row 2 after a played
    // level but on row 1 for an empty list, where this is the very first wait.
    EXPECT_EQ(watch.waits[c.names.size()].row(c.names.empty() ? 1 : 2), fullRow("Gewonnen: Quendrafel"));
}

const std::vector<std::string> kAB{"A.LEV", "B.LEV"};

// Many cases give the same two names from different bytes: line ends, commas, tabs or a closing
// \x1a must neither add a name nor change one. Keep \x1a last in its literal, since a hex escape
// also takes in any hex digits that follow. 110 names reach the last valid index of levelFiles.
INSTANTIATE_TEST_SUITE_P(
    Game, LevelList,
    ::testing::Values(ListCase{"LineBreakAfterTheLastName", "A.LEV\r\nB.LEV\r\n", kAB},
                      ListCase{"NoLineBreakAfterTheLastName", "A.LEV\r\nB.LEV", kAB},
                      ListCase{"CtrlZAfterTheLastLineBreak", "A.LEV\r\nB.LEV\r\n\x1a", kAB},
                      ListCase{"CtrlZRightAfterTheLastName", "A.LEV\r\nB.LEV\x1a", kAB}, ListCase{"Empty", "", {}},
                      ListCase{"CommaSplitsALine", "A.LEV,B.LEV\r\n", kAB},
                      ListCase{"QuotesKeepACommaInAName", "\"A,B.LEV\"\r\nC.LEV\r\n", {"A,B.LEV", "C.LEV"}},
                      ListCase{
                          "LeadingBlanksSkippedTrailingBlanksKept", "  A.LEV  \r\nB.LEV\r\n", {"A.LEV  ", "B.LEV"}},
                      ListCase{"TabsInsideANameLeftOut", "A.\tLEV\r\nB.LEV\r\n", kAB},
                      ListCase{"UnixLineEndsGiveOneNameALine", "A.LEV\nB.LEV\n", kAB},
                      ListCase{"AStrayLineFeedLineAddsNoName", "A.LEV\r\n\nB.LEV\r\n", kAB},
                      ListCase{"ALineFeedAfterACommaAddsNoName", "A.LEV,\nB.LEV\r\n", kAB},
                      ListCase{"ALineFeedBeforeTheFirstName", "\nA.LEV\r\nB.LEV\r\n", kAB},
                      ListCase{"LineFeedAndCarriageReturnAreOneLineEnd", "A.LEV\n\rB.LEV\r\n", kAB},
                      ListCase{"Exactly110Names", levelListText(numberedLevelNames(110)), numberedLevelNames(110)}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quendrafel::testing
