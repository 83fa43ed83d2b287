#include "tools/maker/level_list_text.hpp"

#include <gtest/gtest.h>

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
    for (const std::string name : {"A.LEV", "level 7.lev", "LEVELS\\A.LEV", "LEVELS/..\\B.LEV", "ab'c.lev"}) {
        EXPECT_EQ(levelNameProblem(name, {"OTHER.LEV"}), "") << name;
    }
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
        EXPECT_NE(levelNameProblem(c.name, {"LEVEL01.LEV"}).find(c.problem), std::string::npos)
            << "'" << c.name << "' gives '" << levelNameProblem(c.name, {"LEVEL01.LEV"}) << "'";
    }
}

}  // namespace
}  // namespace quendrafel::maker
