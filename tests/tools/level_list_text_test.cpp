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
    for (const std::string name : {"A.LEV", "level 7.lev", "LEVELS\\A.LEV", "LEVELS/B.LEV", "ab'c.lev"}) {
        EXPECT_EQ(levelNameProblem(name, {"OTHER.LEV"}), "") << name;
        EXPECT_EQ(levelNameWarning(name), "") << name;
    }
    // Parts of 255 bytes, as many as a path holds.
    std::string longest;
    while (longest.size() + 256 < longestName()) {
        longest += std::string(255, 'A') + "\\";
    }
    longest += std::string(std::min<std::size_t>(255, longestName() - longest.size()), 'B');
    EXPECT_GT(longest.size(), longestName() - 256);
    EXPECT_EQ(levelNameProblem(longest, {}), "");
    EXPECT_EQ(levelNameWarning(std::string(80, 'A')), "");
    EXPECT_NE(levelNameWarning(std::string(81, 'A')).find("wraps over the intermission screen"), std::string::npos);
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
        {std::string(256, 'A'), "holds at most 255 bytes"},
        {"LEVELS\\" + std::string(256, 'A') + ".LEV", "holds at most 255 bytes"},
        {"SUB\\..\\X.LEV", "cannot have . or .. between its separators"},
        {"LEVELS/..\\B.LEV", "cannot have . or .. between its separators"},
        {".\\A.LEV", "cannot have . or .. between its separators"},
        {"A.LEV\\.", "cannot have . or .. between its separators"},
        {"LEVELS\\", "cannot end in \\ or /"},
        {"LEVELS/", "cannot end in \\ or /"},
        {"level01.lev", "another file of the folder has this name"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(levelNameProblem(c.name, {"LEVEL01.LEV"}).find(c.problem), std::string::npos)
            << "'" << c.name << "' gives '" << levelNameProblem(c.name, {"LEVEL01.LEV"}) << "'";
    }
}

}  // namespace
}  // namespace quendrafel::maker
