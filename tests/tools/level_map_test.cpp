/*
 * Checks the conversion between a text map of 18 lines with 30 symbols each and a level file of
 * 540 bytes, in both directions. The text runs row by row and the file column by column, so many
 * tests use lopsided maps that a swapped reading would spoil. mapWith draws the maps,
 * buildLevelFile turns them into bytes or throws a TextError, and showLevelFile turns bytes back
 * into text. One test also has the game load a built file and compares its playfield with the map.
 */
#include "tools/maker/level_map.hpp"

#include <gtest/gtest.h>

#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/playfield.hpp"
#include "state/sprites.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/tools/maps.hpp"
#include "tools/maker/char_grid.hpp"

namespace quendrafel::maker {
namespace {

using testing::levelOf;
using testing::mapWith;

// One marked cell in an empty map lands at byte (column - 1) * 18 + row - 1;
// the corners and the cells next to them tell rows from columns.
struct OneCell {
    // Columns and rows count from 1, bytes from 0.
    int column;
    int row;
    std::size_t byte;
};

// gtest finds this overload through the type's namespace, so it has to stay in the same one as
// OneCell.
void PrintTo(const OneCell& c, std::ostream* out) {
    *out << "column " << c.column << ", row " << c.row << " is byte " << c.byte;
}

class LevelByteOrder : public ::testing::TestWithParam<OneCell> {};

TEST_P(LevelByteOrder, MapCellLandsOnItsByteAndComesBack) {
    const OneCell c = GetParam();
    // A flag is stored as byte 2 and an empty cell as 0. For column 7, row 13 the byte is 6 * 18 +
    // 12 = 120; counted along the rows it would be 12 * 30 + 6 = 366.
    const std::string map = mapWith({{{c.column, c.row}, 'F'}});
    const std::string bytes = buildLevelFile(map, "one.txt");
    ASSERT_EQ(bytes.size(), 540U);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        EXPECT_EQ(bytes[k], k == c.byte ? 2 : 0) << "byte " << k;
    }
    EXPECT_EQ(showLevelFile(bytes), map);
}

INSTANTIATE_TEST_SUITE_P(Corners, LevelByteOrder,
                         ::testing::Values(OneCell{1, 1, 0}, OneCell{1, 2, 1}, OneCell{2, 1, 18}, OneCell{1, 18, 17},
                                           OneCell{30, 1, 522}, OneCell{30, 18, 539}, OneCell{7, 13, 120}),
                         [](const ::testing::TestParamInfo<OneCell>& info) {
                             // gtest wants test names that are unique and made of letters and
                             // digits, so column and row are joined without a separator such as a
                             // comma.
                             return "Column" + std::to_string(info.param.column) + "Row" +
                                    std::to_string(info.param.row);
                         });

TEST(LevelMap, EverySymbolRoundTripsThroughTheFile) {
    // No symmetry that a transposed or mirrored reading would survive.
    const std::string map = mapWith({{{1, 1}, 'S'},
                                     {{2, 1}, '#'},
                                     {{1, 3}, 'F'},
                                     {{30, 2}, 'o'},
                                     {{29, 18}, '='},
                                     {{15, 9}, '#'},
                                     {{16, 9}, 'F'},
                                     {{15, 10}, 'o'}});
    const std::string bytes = buildLevelFile(map, "all.txt");
    const Level level = levelFromBytes(bytes);
    EXPECT_EQ(level.at(1, 1), kStart);
    EXPECT_EQ(level.at(2, 1), kStone);
    EXPECT_EQ(level.at(1, 3), kFlag);
    EXPECT_EQ(level.at(30, 2), kPoint);
    EXPECT_EQ(level.at(29, 18), kPad);
    EXPECT_EQ(level.at(16, 9), kFlag);
    EXPECT_EQ(level.at(15, 10), kPoint);
    EXPECT_EQ(showLevelFile(bytes), map);
}

TEST(LevelMap, TheGameReadsTheBuiltFileAsTheMapShowsIt) {
    const std::string map = mapWith({{{3, 4}, 'S'}, {{30, 1}, 'F'}, {{1, 18}, '#'}, {{12, 7}, 'o'}, {{25, 16}, '='}});
    quendrafel::testing::GameFolder folder;
    quendrafel::testing::writeTestSprites(folder);
    folder.write("MAP.LEV", buildLevelFile(map, "map.txt"));
    // The game's state is global, so both objects are replaced to keep the outcome independent of
    // tests that ran earlier.
    gameState = GameState{};
    levelFiles = LevelFiles{};
    createPlayfield();
    buildSpriteImages();
    levelFiles(1) = "MAP.LEV";
    gameState.level = 1;
    buildLevel();
    for (int column = 1; column <= kColumns; ++column) {
        for (int row = 1; row <= kRows; ++row) {
            // A text line takes kColumns + 1 characters, the last being its line end: column 3,
            // row 4 is character 3 * 31 + 2 = 95.
            const char symbol = map[static_cast<std::size_t>((row - 1) * (kColumns + 1) + (column - 1))];
            EXPECT_EQ(playfield(static_cast<float>(column), static_cast<float>(row)), *levelValueOf(symbol))
                << cellPlace(column, row);
        }
    }
    // The start at column 3, row 4 comes out at 20 units per cell.
    EXPECT_EQ(startX, 60);
    EXPECT_EQ(startY, 80);
}

TEST(LevelMap, AcceptsWhatEditorsSaveAroundAMap) {
    const std::string map = mapWith({{{4, 2}, 'S'}});
    std::string crlf;
    for (const char c : map) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::string bytes = buildLevelFile(map, "lf.txt");
    const std::string kByteOrderMark = "\xEF\xBB\xBF";
    for (const auto& [what, text] : std::vector<std::pair<std::string, std::string>>{
             {"carriage returns", crlf},
             {"no line end after the last line", map.substr(0, map.size() - 1)},
             {"one empty line at the end", map + "\n"},
             {"one empty line at the end, with carriage returns", crlf + "\r\n"},
             {"a byte-order mark", kByteOrderMark + map},
         }) {
        EXPECT_EQ(buildLevelFile(text, "m.txt"), bytes) << what;
    }
}

struct BadMap {
    const char* what;
    std::string text;
    // Line and column count from 1 and point at the first mistake. For a line that is too short
    // the column is the one after its last character: 29 characters give column 30.
    int line;
    int column;
    const char* says;
};

void PrintTo(const BadMap& bad, std::ostream* out) { *out << bad.what; }

class LevelMapErrors : public ::testing::TestWithParam<BadMap> {};

// Lines count from 1, and the line must exist in the map. The line end is left in place, so the
// content comes without one and may have any length, which is how the short and long lines are
// made.
std::string replaceLine(std::string map, int line, const std::string& content) {
    std::size_t start = 0;
    for (int i = 1; i < line; ++i) {
        start = map.find('\n', start) + 1;
    }
    const std::size_t end = map.find('\n', start);
    return map.replace(start, end - start, content);
}

TEST_P(LevelMapErrors, NameFileLineAndColumn) {
    const BadMap bad = GetParam();
    try {
        buildLevelFile(bad.text, "bad.txt");
        // Reached only when the map was accepted. FAIL returns from the test and throws no
        // TextError, so the handler below does not take it for the expected one.
        FAIL() << bad.what << " was accepted";
    } catch (const TextError& error) {
        EXPECT_EQ(error.file, "bad.txt");
        EXPECT_EQ(error.line, bad.line) << error.what();
        EXPECT_EQ(error.column, bad.column) << error.what();
        EXPECT_NE(std::string(error.what()).find(bad.says), std::string::npos) << error.what();
        const std::string prefix = "bad.txt:" + std::to_string(bad.line) + ":" + std::to_string(bad.column) + ": ";
        EXPECT_EQ(std::string(error.what()).rfind(prefix, 0), 0U) << error.what();
    }
}

// 18 lines of 30 dots with their line ends, 18 * 31 = 558 characters; the first 17 * 31 are
// therefore 17 whole lines.
const std::string kEmptyMap = mapWith({});

TEST(LevelMapErrorsAtOnce, EveryMistakeOfTheMapInTheOrderOfTheText) {
    std::string map = replaceLine(kEmptyMap, 2, "..x" + std::string(27, '.'));
    map = replaceLine(map, 5, std::string(29, '.'));
    // The two marks stand at columns 11 and 10 + 1 + 18 + 1 = 30, so one line yields two messages.
    map = replaceLine(map, 9, std::string(10, '.') + "?" + std::string(18, '.') + "!");
    try {
        buildLevelFile(map, "bad.txt");
        FAIL() << "a map with four mistakes was accepted";
    } catch (const TextError& error) {
        const std::vector<std::string> wanted{
            "bad.txt:2:3: 'x' is not in the legend",
            "bad.txt:5:30: line 5 has 29 characters",
            "bad.txt:9:11: '?' is not in the legend",
            "bad.txt:9:30: '!' is not in the legend",
        };
        // The loop indexes messages by the wanted list, so a wrong count has to end the test here.
        ASSERT_EQ(error.messages.size(), wanted.size()) << error.what();
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            EXPECT_EQ(error.messages[i].rfind(wanted[i], 0), 0U) << error.messages[i];
        }
        // The error's own position is that of the first message.
        EXPECT_EQ(error.line, 2);
        EXPECT_EQ(error.column, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelMapErrors,
    ::testing::Values(
        BadMap{"an empty file", "", 1, 1, "ends after 0 lines"},
        BadMap{"17 lines", kEmptyMap.substr(0, 17 * 31), 18, 1, "ends after 17 lines"},
        BadMap{"19 lines", kEmptyMap + std::string(30, '.') + "\n", 19, 1, "has 18 lines"},
        BadMap{"two empty lines after the map", kEmptyMap + "\n\n", 19, 1, "has 18 lines"},
        BadMap{"a line of blanks after the map", kEmptyMap + "  \n", 19, 1, "has 18 lines"},
        BadMap{"a byte-order mark on line 2", replaceLine(kEmptyMap, 2, "\xEF\xBB\xBF" + std::string(30, '.')), 2, 1,
               "byte 239 is not in the legend"},
        BadMap{"trailing blanks", replaceLine(kEmptyMap, 6, std::string(30, '.') + "  "), 6, 31,
               "line 6 ends in 2 blanks after its 30 characters"},
        BadMap{"a long line", replaceLine(kEmptyMap, 4, std::string(31, '.')), 4, 31, "has 31 characters"},
        BadMap{"a short line", replaceLine(kEmptyMap, 18, std::string(29, '.')), 18, 30, "has 29 characters"},
        BadMap{"an unknown letter", replaceLine(kEmptyMap, 7, std::string(16, '.') + "x" + std::string(13, '.')), 7, 17,
               "'x' is not in the legend"},
        BadMap{"a lower-case flag", replaceLine(kEmptyMap, 2, "f" + std::string(29, '.')), 2, 1,
               "'f' is not in the legend"},
        BadMap{"a digit for a stone", replaceLine(kEmptyMap, 9, std::string(29, '.') + "1"), 9, 30,
               "'1' is not in the legend"},
        BadMap{"a tab", replaceLine(kEmptyMap, 3, "\t" + std::string(29, '.')), 3, 1, "a tab is not in the legend"},
        BadMap{"a stray character on a long line",
               replaceLine(kEmptyMap, 5, std::string(3, '.') + "?" + std::string(30, '.')), 5, 4,
               "'?' is not in the legend"}),
    [](const ::testing::TestParamInfo<BadMap>& info) { return testing::testName(info.param.what); });

TEST(LevelMap, WarnsOfAMapTheGamePlaysBadly) {
    const auto warnings = [](const std::string& map) { return mapWarnings(levelOf(map)); };
    EXPECT_TRUE(warnings(mapWith({{{1, 1}, 'S'}, {{2, 2}, 'F'}})).empty());
    const auto no_start = warnings(mapWith({{{2, 2}, 'F'}}));
    ASSERT_EQ(no_start.size(), 1U);
    EXPECT_NE(no_start[0].find("no start (S)"), std::string::npos) << no_start[0];
    // Two faults give two warnings, with the one about starts ahead of the one about the flag.
    const auto bare = warnings(mapWith({{{1, 1}, 'S'}, {{4, 1}, 'S'}}));
    ASSERT_EQ(bare.size(), 2U);
    EXPECT_NE(bare[0].find("2 starts (S)"), std::string::npos) << bare[0];
    EXPECT_NE(bare[1].find("no flag (F)"), std::string::npos) << bare[1];
}

TEST(LevelMap, TellsATextMapFromALevelFile) {
    const std::string map = mapWith({{{1, 1}, 'S'}, {{2, 2}, 'F'}});
    EXPECT_TRUE(looksLikeTextMap(map));
    EXPECT_TRUE(looksLikeTextMap("\xEF\xBB\xBF" + map));
    // The letter x is not in the legend, yet this counts as text: the line's shape decides, not
    // its symbols.
    EXPECT_TRUE(looksLikeTextMap(std::string(30, 'x') + "\r\n"));
    EXPECT_FALSE(looksLikeTextMap(buildLevelFile(map, "m.txt")));
    // A level file of meaningless printable bytes has no line end to go by.
    EXPECT_FALSE(looksLikeTextMap(std::string(540, '1')));
    EXPECT_FALSE(looksLikeTextMap(""));
}

TEST(LevelShow, MarksMeaninglessBytesAndNamesThem) {
    std::string bytes = buildLevelFile(mapWith({{{1, 1}, 'S'}}), "m.txt");
    bytes[static_cast<std::size_t>(Level::index(2, 3))] = '1';
    // Where char is signed this is stored as -56, but the report must still call it byte 200.
    bytes[static_cast<std::size_t>(Level::index(30, 18))] = static_cast<char>(200);
    bytes[static_cast<std::size_t>(Level::index(5, 1))] = static_cast<char>(200);
    const std::string shown = showLevelFile(bytes);
    const std::string map_part = shown.substr(0, 18 * 31);
    EXPECT_EQ(map_part, mapWith({{{1, 1}, 'S'}, {{2, 3}, '?'}, {{30, 18}, '?'}, {{5, 1}, '?'}}));
    EXPECT_NE(shown.find("1 cell holds byte 49 ('1')"), std::string::npos) << shown;
    EXPECT_NE(shown.find("column 2, row 3"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2 cells hold byte 200"), std::string::npos) << shown;
    // Cells are listed in file order, not in the order set above: column 5, row 1 is byte 72 and
    // column 30, row 18 is byte 539.
    EXPECT_NE(shown.find("column 5, row 1; column 30, row 18"), std::string::npos) << shown;
}

TEST(LevelShow, ShortAndLongFiles) {
    const std::string full = buildLevelFile(mapWith({{{2, 2}, 'F'}}), "m.txt");
    // 100 bytes: byte 100 is column 6, row 11.
    const std::string short_shown = showLevelFile(full.substr(0, 100));
    const std::string map_part = short_shown.substr(0, 18 * 31);
    for (int column = 1; column <= kColumns; ++column) {
        for (int row = 1; row <= kRows; ++row) {
            const char shown = map_part[static_cast<std::size_t>((row - 1) * 31 + column - 1)];
            // The file ends inside column 6: its rows 1 to 10 are still read, and its last 8 rows
            // and the 24 columns after it are marked, 8 + 24 * 18 = 440 cells.
            const bool past_end = Level::index(column, row) >= 100;
            EXPECT_EQ(shown, past_end ? '?' : (column == 2 && row == 2 ? 'F' : '.')) << cellPlace(column, row);
        }
    }
    EXPECT_NE(short_shown.find("the file is 100 bytes, not 540; the 440 cells from column 6, row 11 on"),
              std::string::npos)
        << short_shown;
    EXPECT_NE(showLevelFile("").find("the file is 0 bytes"), std::string::npos);
    const std::string long_shown = showLevelFile(full + "extra");
    EXPECT_EQ(long_shown.substr(0, 18 * 31), mapWith({{{2, 2}, 'F'}}));
    EXPECT_NE(long_shown.find("545 bytes; the game reads only the first 540"), std::string::npos) << long_shown;
}

TEST(LevelShow, AShownCleanFileBuildsBackToTheSameBytes) {
    std::string bytes(540, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<char>((k * 7 + k / 18) % 6);
    }
    EXPECT_EQ(buildLevelFile(showLevelFile(bytes), "shown.txt"), bytes);
}

}  // namespace
}  // namespace quendrafel::maker
