#include "tools/maker/game_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/game_state.hpp"
#include "game/levels.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/tools/maps.hpp"
#include "tools/maker/level_check.hpp"

namespace quendrafel::maker {
namespace {

namespace fs = std::filesystem;
using quendrafel::testing::GameFolder;

// What the game itself reads from the same bytes: the names, and the code
// of the fatal error that stops it (0 for none).
std::pair<std::vector<std::string>, int> gameReads(const std::string& bytes) {
    GameFolder folder;
    folder.write("LEV.INI", bytes);
    gameState = GameState{};
    levelFiles = LevelFiles{};
    int error = 0;
    try {
        quendrafel::readLevelList();
    } catch (const ProgramEnd& end) {
        error = std::stoi(end.report.substr(std::string("Error ").size()));
    }
    std::vector<std::string> names;
    for (int i = 1; i <= static_cast<int>(gameState.levelCount) && i <= kMostLevels; ++i) {
        names.push_back(levelFiles.names[static_cast<std::size_t>(i)]);
    }
    return {names, error};
}

std::vector<std::string> numberedNames(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        std::string name = "L";
        name += std::to_string(i);
        names.push_back(name + ".LEV");
    }
    return names;
}

std::string manyNames(int count) {
    std::string list;
    for (const auto& name : numberedNames(count)) {
        list += name + "\r\n";
    }
    return list;
}

struct ListCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
    int error;
};

class LevelListReading : public ::testing::TestWithParam<ListCase> {};

TEST_P(LevelListReading, ReadsWhatTheGameReads) {
    const ListCase c = GetParam();
    const LevelList list = readLevelList(c.bytes);
    EXPECT_EQ(list.names, c.names);
    EXPECT_EQ(list.fatalError.value_or(0), c.error);
    const auto [game_names, game_error] = gameReads(c.bytes);
    EXPECT_EQ(list.names, game_names);
    EXPECT_EQ(list.fatalError.value_or(0), game_error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelListReading,
    ::testing::Values(ListCase{"one a line", "A.LEV\r\nB.LEV\r\n", {"A.LEV", "B.LEV"}, 0},
                      ListCase{"no last line break", "A.LEV\r\nB.LEV", {"A.LEV", "B.LEV"}, 0},
                      ListCase{"an end-of-file mark", "A.LEV\r\n\x1a junk", {"A.LEV"}, 0}, ListCase{"empty", "", {}, 0},
                      ListCase{"blanks before and after a name", "  A.LEV  \r\n", {"A.LEV  "}, 0},
                      ListCase{"a comma splits a line", "A.LEV,B.LEV\r\n", {"A.LEV", "B.LEV"}, 0},
                      ListCase{"quotes keep a comma", "\"A,B.LEV\"\r\nC.LEV\r\n", {"A,B.LEV", "C.LEV"}, 0},
                      ListCase{"an empty line is an empty name", "A.LEV\r\n\r\nB.LEV\r\n", {"A.LEV", "", "B.LEV"}, 0},
                      ListCase{"tabs are left out", "A\t.LEV\r\n", {"A.LEV"}, 0},
                      ListCase{"line feeds alone", "A.LEV\nB.LEV\n", {"A.LEV", "B.LEV"}, 0},
                      ListCase{"only blanks after the last line", "A.LEV\r\n   ", {"A.LEV"}, 62},
                      ListCase{"110 names", manyNames(110), numberedNames(110), 0},
                      ListCase{"111 names", manyNames(111), numberedNames(110), 9}));

TEST(NameLookup, FindsFilesAsTheGameDoes) {
    GameFolder folder;
    folder.write("level1.lev", "x");
    fs::create_directory(folder.path() / "Sub");
    std::ofstream(folder.path() / "Sub" / "Deep.Lev") << "y";
    fs::create_directory(folder.path() / "AFOLDER");
    struct Case {
        const char* name;
        NameLookup::Outcome outcome;
        const char* found;
    };
    for (const Case c :
         {Case{"LEVEL1.LEV", NameLookup::Outcome::kFound, "level1.lev"},
          Case{"Level1.Lev", NameLookup::Outcome::kFound, "level1.lev"},
          Case{"sub\\deep.lev", NameLookup::Outcome::kFound, "Sub/Deep.Lev"},
          Case{"SUB/DEEP.LEV", NameLookup::Outcome::kFound, "Sub/Deep.Lev"},
          Case{"LEVEL2.LEV", NameLookup::Outcome::kMissing, ""},
          Case{"NOPE/DEEP.LEV", NameLookup::Outcome::kNoFolder, ""},
          Case{"afolder", NameLookup::Outcome::kNotAFile, ""}, Case{"", NameLookup::Outcome::kBadName, ""},
          Case{"LEVEL*.LEV", NameLookup::Outcome::kBadName, ""},
          Case{"LEVEL?.LEV", NameLookup::Outcome::kBadName, ""}}) {
        const NameLookup lookup = lookUpName(folder.path(), c.name);
        EXPECT_EQ(lookup.outcome, c.outcome) << c.name;
        if (c.outcome == NameLookup::Outcome::kFound) {
            EXPECT_EQ(lookup.path, folder.path() / c.found) << c.name;
        }
    }
}

TEST(ListCheck, SaysForEachLevelWhatTheGameDoes) {
    using testing::mapWith;
    GameFolder folder;
    folder.write("GOOD.LEV", buildLevelFile(mapWith({{{5, 5}, 'S'}, {{9, 9}, 'F'}}), "good.txt"));
    folder.write("NOSTART.LEV", buildLevelFile(mapWith({{{9, 9}, 'F'}}), "nostart.txt"));
    folder.write("LEV.INI", "good.lev\r\nNOSTART.LEV\r\nMISSING.LEV\r\nBAD*.LEV\r\nGOOD.LEV\r\n");
    const auto list = checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->entries.size(), 5U);
    const auto verdict = [&](std::size_t i) { return list->entries[i].report.verdict; };
    EXPECT_EQ(verdict(0), Verdict::kCompletable);
    EXPECT_EQ(verdict(1), Verdict::kCannotCheck);
    EXPECT_EQ(verdict(2), Verdict::kNotCompletable);
    EXPECT_EQ(verdict(3), Verdict::kGameStops);
    EXPECT_EQ(verdict(4), Verdict::kCompletable);
    EXPECT_TRUE(list->entries[3].reached);
    EXPECT_FALSE(list->entries[4].reached);
    // Checking creates nothing, unlike the game.
    EXPECT_FALSE(folder.exists("MISSING.LEV"));
}

TEST(ListCheck, AMissingFirstLevelStopsTheGame) {
    GameFolder folder;
    folder.write("LEV.INI", "GONE.LEV\r\n");
    const auto list = checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->entries.size(), 1U);
    EXPECT_EQ(list->entries[0].report.verdict, Verdict::kGameStops);
    EXPECT_FALSE(checkLevelList(folder.path() / "NOLIST.INI"));
}

}  // namespace
}  // namespace quendrafel::maker
