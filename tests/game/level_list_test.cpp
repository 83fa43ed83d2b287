// LEV.INI: which names it gives, in which order, and how a bad list stops
// the game, each error at its moment.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game/levels.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"
#include "tests/support/screen_texts.hpp"

namespace quendrafel::testing {
namespace {

// A level that ends after its first frame: a start cell and no flag.
std::string quickLevel() { return levelBytes({{{5, 3}, 5}}); }

// Gives the names L1.LEV, L2.LEV and so on up to the count, each one different, so a name left out
// or swapped shows up in the comparison. A count of 0 gives an empty list.
std::vector<std::string> numberedNames(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        names.push_back("L" + std::to_string(i) + ".LEV");
    }
    return names;
}

// Ends every name with CR LF, the last one too, so the text holds one full line for each name and
// nothing after the final line break.
std::string listOf(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        list += name + "\r\n";
    }
    return list;
}

// One well-formed list and the names the game must read from it. The names are written out by
// hand, not worked out from the text, so the test has no parser of its own.
struct ListCase {
    const char* label;
    std::string list;
    // Both the level files to create and the order in which the game must show them.
    std::vector<std::string> names;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ListCase. A failing case is then reported by its label instead of its whole contents.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.label; }

class LevelList : public ::testing::TestWithParam<ListCase> {};

// Plays a complete game for each list and reads the names back twice: from the intermission
// screens and from the table the game filled in.
TEST_P(LevelList, NamesTheLevelsPlayedInOrder) {
    const ListCase& c = GetParam();
    GameFolder folder;
    writeTestSprites(folder);
    folder.write("LEV.INI", c.list);
    for (const auto& name : c.names) {
        folder.write(name, quickLevel());
    }
    HeadlessHost host;
    GameWatch watch(host);
    const GameEnd end = playGame(host);

    EXPECT_EQ(end.exitStatus, 0) << end.report;
    // Each level has one intermission, and two more waits follow at the end, so two names make
    // four waits. It is an ASSERT because the loop and the last check index into the waits.
    ASSERT_EQ(watch.waits.size(), c.names.size() + 2) << watch.order;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
        const Shot& intermission = watch.waits[i];
        EXPECT_EQ(intermission.levelCount, static_cast<float>(c.names.size()));
        // Levels are counted from 1 on the screen while the waits are indexed from 0, so waits[0]
        // must announce level 1.
        EXPECT_EQ(intermission.row(2), intermissionRow({static_cast<int>(i) + 1, ""}, 2));
        EXPECT_EQ(intermission.row(3), fullRow(c.names[i])) << "level " << i + 1;
        // The game's own table also starts at 1: the first name of the list is in names[1].
        EXPECT_EQ(levelFiles.names[i + 1], c.names[i]);
    }
    EXPECT_EQ(watch.frames.size(), c.names.size()) << "one frame a level";
    // The wait right after the last intermission shows the winning line. It is in row 2 after at
    // least one level, but in row 1 when the list was empty and this is the first wait of the
    // game.
    EXPECT_EQ(watch.waits[c.names.size()].row(c.names.empty() ? 1 : 2), fullRow("Gewonnen: Quendrafel"));
}

// Shared by the cases whose texts differ only in line ends, separators or skipped characters and
// must all give the same two names.
const std::vector<std::string> kAB{"A.LEV", "B.LEV"};

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The case of 110 names is the longest list accepted; 111 names are among the bad
// lists below.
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
                      ListCase{"Exactly110Names", listOf(numberedNames(110)), numberedNames(110)}),
    [](const auto& info) { return std::string(info.param.label); });

// One list that must end the game with an error, and how far the game gets before that.
struct BadListCase {
    const char* label;
    // No value means that LEV.INI is not written at all. That differs from an empty file, which is
    // a valid list of no levels.
    std::optional<std::string> list;
    int error;
    // The level names shown on intermissions before the error.
    std::vector<std::string> shown;
};

void PrintTo(const BadListCase& c, std::ostream* out) { *out << c.label; }

class BadLevelList : public ::testing::TestWithParam<BadListCase> {};

// Checks the error number and also its moment: the intermissions seen before it tell whether
// reading the list failed or a later level did.
TEST_P(BadLevelList, StopsWithItsErrorAtItsMoment) {
    const BadListCase& c = GetParam();
    GameFolder folder;
    writeTestSprites(folder);
    if (c.list) {
        folder.write("LEV.INI", *c.list);
    }
    // Written for every case, so a list that starts with A.LEV can play its first level and fail
    // only at the second.
    folder.write("A.LEV", quickLevel());
    HeadlessHost host;
    GameWatch watch(host);
    const GameEnd end = playGame(host);

    EXPECT_EQ(end.exitStatus, 1);
    const std::string report = "Error " + std::to_string(c.error) + " at pgm-ctr: ";
    // The report has to begin with this text; what follows the colon is left open. The words after
    // the number keep 6 from matching 64.
    EXPECT_EQ(end.report.rfind(report, 0), 0U) << end.report;
    ASSERT_EQ(watch.waits.size(), c.shown.size()) << watch.order;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
        EXPECT_EQ(watch.waits[i].row(3), fullRow(c.shown[i]));
    }
    // With nothing shown, the order may be empty, and back() must not be called on an empty
    // string. Otherwise a W at the end means that the last thing recorded was a wait and not a
    // frame.
    if (!c.shown.empty()) {
        EXPECT_EQ(watch.order.back(), 'W') << "no frame after the last intermission";
    }
}

// Errors 53, 62 and 9 come before any intermission. Error 64 comes after the intermission that
// shows the bad name, so an empty second line gives two screens: A.LEV, then one with an empty
// name. A line of blanks looks the same there, since leading blanks are skipped.
INSTANTIATE_TEST_SUITE_P(Game, BadLevelList,
                         ::testing::Values(BadListCase{"NoListFile", std::nullopt, 53, {}},
                                           BadListCase{"BlanksAfterTheLastLineBreak", "A.LEV\r\n   ", 62, {}},
                                           BadListCase{"Names111", listOf(numberedNames(111)), 9, {}},
                                           BadListCase{"EmptyLine", "A.LEV\r\n\r\nA.LEV\r\n", 64, {"A.LEV", ""}},
                                           BadListCase{"LineOfBlanks", "A.LEV\r\n   \r\nA.LEV\r\n", 64, {"A.LEV", ""}},
                                           BadListCase{"StarInAName", "A.LEV\r\nB*.LEV\r\n", 64, {"A.LEV", "B*.LEV"}},
                                           BadListCase{"QuestionMarkInTheFirstName", "?.LEV\r\n", 64, {"?.LEV"}}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quendrafel::testing
