// The shipped campaign and sprites, as the game will meet them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/tools/game_replay.hpp"
#include "tools/maker/check_printing.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/level_check.hpp"
#include "tools/maker/sprite_map.hpp"

namespace quendrafel::maker {
namespace {

namespace fs = std::filesystem;

const fs::path kData = QUENDRAFEL_MAKER_DATA;

// Throws rather than returning an empty text, so a missing source cannot pass for an empty one.
std::string source(const fs::path& path) {
    const auto text = readWholeFile(path);
    if (!text) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return *text;
}

std::vector<std::string> campaign() {
    std::vector<std::string> maps;
    std::istringstream lines(source(kData / "campaign.txt"));
    for (std::string line; std::getline(lines, line);) {
        // Only a '#' in the first column marks a comment. The rest is kept whole, so a trailing
        // blank becomes part of the file name and the listing test fails.
        if (!line.empty() && line[0] != '#') {
            maps.push_back(line);
        }
    }
    return maps;
}

TEST(Campaign, ListsEveryLevelSourceOnce) {
    const auto maps = campaign();
    EXPECT_GE(maps.size(), 12U);
    // The set drops repeats, so equal sizes mean no map is listed twice.
    const std::set<std::string> listed(maps.begin(), maps.end());
    EXPECT_EQ(listed.size(), maps.size());
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(kData / "levels")) {
        present.insert(entry.path().filename().string());
    }
    // Compares both ways: a listed map without a file fails, and so does a file nobody listed.
    EXPECT_EQ(listed, present);
}

class CampaignLevel : public ::testing::TestWithParam<std::string> {};

TEST_P(CampaignLevel, HasOneStartAndATourThatTheGameCompletes) {
    const Level level = levelFromBytes(buildLevelFile(source(kData / "levels" / GetParam()), GetParam()));
    EXPECT_EQ(startCells(level).size(), 1U);
    const LevelReport report = checkLevel(level, Position::kFirst);
    // This has to be an ASSERT, because the lines below dereference report.tour.
    ASSERT_EQ(report.verdict, Verdict::kCompletable) << formatLevelReport(report, false);
    EXPECT_TRUE(std::none_of(report.findings.begin(), report.findings.end(), [](const Finding& f) {
        return f.severity == Severity::kWarning;
    })) << formatLevelReport(report, false);
    // Flies the checker's own keys in the game, so the two must agree on the frame count, with no
    // flag left and exactly 3 lives at the end.
    const auto frames = playInGame(level, report.tour->keys);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().frame, report.tour->frames);
    EXPECT_EQ(frames.back().flagsLeft, 0);
    EXPECT_EQ(frames.back().lives, 3);
}

INSTANTIATE_TEST_SUITE_P(Levels, CampaignLevel, ::testing::ValuesIn(campaign()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // GoogleTest allows only letters, digits and underscores here, and
                             // names must be unique. The name is cut at the first dot: "a-b.txt"
                             // gives "a_b", and "a_b.txt" beside it would clash.
                             std::string name;
                             for (const char c : info.param.substr(0, info.param.find('.'))) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

TEST(CampaignSprites, BuildAndPlayerTwosMarkingShows) {
    for (const char* name : {"craft", "stone", "flag", "point", "pad"}) {
        SCOPED_TRACE(name);
        const std::string bytes = buildSpriteFile(source(kData / "sprites" / (std::string(name) + ".txt")), name);
        const SpritePixels pixels = spriteFromBytes(bytes);
        int lit = 0;
        for (const auto& row : pixels) {
            for (const int pixel : row) {
                lit += pixel;
            }
        }
        // Two colours in every picture, neither swamping it.
        EXPECT_GT(lit, 40);
        // Both bounds are strict, so 41 to 359 passes.
        EXPECT_LT(lit, 360);
    }
    // Player 2 is told apart by the block: most of it must be dark on the craft.
    const SpritePixels craft = spriteFromBytes(buildSpriteFile(source(kData / "sprites" / "craft.txt"), "craft"));
    // Counts the pixels that are 0 in the marking block, whose edges are all included; at least 30
    // are needed.
    int dark_in_block = 0;
    for (int y = kMarkTop; y <= kMarkBottom; ++y) {
        for (int x = kMarkLeft; x <= kMarkRight; ++x) {
            dark_in_block += craft[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == 0 ? 1 : 0;
        }
    }
    EXPECT_GE(dark_in_block, 30);
}

}  // namespace
}  // namespace quendrafel::maker
