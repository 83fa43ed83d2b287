/*
 * Checks the bytes written for a level list and the test a level's name has to pass. The list is
 * compared with a literal and then fed to readLevelList, so writer and reader must agree on the
 * format. levelNameProblem takes a name and the names already in the folder, and returns an empty
 * string when the name will do.
 */
#include "tools/maker/level_list_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "services/files.hpp"
#include "tools/maker/game_files.hpp"

namespace quendrafel::maker {
namespace {

TEST(LevelListBytes, TheListReaderGivesBackEveryName) {
    const std::vector<std::string> names{"LEVEL01.LEV", "my level.lev", "LEVELS\\A.LEV", "x"};
    EXPECT_EQ(levelListBytes(names), "LEVEL01.LEV\r\nmy level.lev\r\nLEVELS\\A.LEV\r\nx\r\n");
    const LevelList read = readLevelList(levelListBytes(names));
    EXPECT_FALSE(read.fatalError);
    EXPECT_EQ(read.names, names);
    EXPECT_EQ(levelListBytes({}), "");
}

TEST(LevelNameProblem, NamesTheGameTakesAsTheyAre) {
    // LEVELS/..\B.LEV climbs back only as far as it went down, so it stays in the game folder,
    // while ..\X.LEV in the next test leaves it.
    for (const std::string name : {"A.LEV", "level 7.lev", "LEVELS\\A.LEV", "LEVELS/..\\B.LEV", "ab'c.lev"}) {
        EXPECT_EQ(levelNameProblem(name, {"OTHER.LEV"}), "") << name;
    }
    // Parts of 200 letters stay under the 255 bytes a part may hold while the whole name grows.
    // The loop stops with 1 to 201 bytes still to add, so the name ends in a letter and not in a
    // slash.
    std::string longest;
    while (longest.size() + 201 < longestName()) {
        longest += std::string(200, 'A') + "/";
    }
    longest += std::string(longestName() - longest.size(), 'A');
    EXPECT_EQ(levelNameProblem(longest, {}), "");
    EXPECT_EQ(levelNameProblem(std::string(255, 'A'), {}), "");
}

TEST(LevelNameProblem, NamesTheGameWouldReadOtherwiseOrRefuse) {
    struct Case {
        std::string name;
        const char* problem;
    };
    // The limit of 255 bytes holds for a folder in the middle of a name too, however short the
    // part after it.
    const Case cases[] = {
        {"", "a level needs a name"},
        {std::string(longestName() + 1, 'A'), "a name holds at most"},
        {"A,B.LEV", "would not read this name back"},
        {"\"A.LEV\"", "would not read this name back"},
        {" A.LEV", "would not read this name back"},
        {"A\r\nB", "would not read this name back"},
        {"A*.LEV", "cannot hold * or ?"},
        {"..\\X.LEV", "cannot lead out of the game folder"},
        {"/etc/passwd", "cannot lead out of the game folder"},
        {"level01.lev", "another file of the folder has this name"},
        {".", "must end in a file's name"},
        {std::string(256, 'A'), "a part longer than 255 bytes"},
        {"LEVELS/" + std::string(256, 'A') + "/X.LEV", "a part longer than 255 bytes"},
        {"LEVELS/..", "must end in a file's name"},
        {"LEVELS\\", "must end in a file's name"},
    };
    for (const Case& c : cases) {
        // An accepted name gives an empty text, which holds none of the fragments, so it fails
        // here as well.
        EXPECT_NE(levelNameProblem(c.name, {"LEVEL01.LEV"}).find(c.problem), std::string::npos)
            << "'" << c.name << "' gives '" << levelNameProblem(c.name, {"LEVEL01.LEV"}) << "'";
    }
}

// The folder's names are the player's, in any case: a name is taken when it
// matches one of them but for case, whichever of the two is in capitals.
TEST(LevelNameProblem, ANameTakenButForCase) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"OBJ.SPR", {"LEV.INI", "Obj.spr"}},
        {"Obj.spr", {"OBJ.SPR"}},
        {"obj.SPR", {"oBJ.spr"}},
        {"levels\\a.lev", {"LEVELS\\A.LEV"}},
    };
    for (const auto& [name, others] : cases) {
        EXPECT_NE(levelNameProblem(name, others).find("another file of the folder has this name"), std::string::npos)
            << name << " beside " << others.back();
    }
    // The match is on the whole name: a taken name that is just the beginning of the new one is no
    // clash.
    EXPECT_EQ(levelNameProblem("OBJ.SPRX", {"Obj.spr"}), "");
}

}  // namespace
}  // namespace quendrafel::maker
