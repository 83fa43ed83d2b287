// Level files: which byte fills which cell, what is drawn, how the flags are
// counted and where both craft start.
#include "state/levels.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <source_location>
#include <string>
#include <vector>

#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "state/game_state.hpp"
#include "state/playfield.hpp"
#include "state/sprites.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"
#include "tests/support/pictures.hpp"

namespace quendrafel::testing {
namespace {

using LevelFiles = GameTest;

// Every cell of the playfield, -4 to 40 both ways, against the level file:
// its bytes in columns 1 to 30 and rows 1 to 18, 0 everywhere else.
std::string playfieldDifferences(const std::string& level_bytes) {
    std::string found;
    for (int column = kFirstIndex; column <= kLastIndex; ++column) {
        for (int row = kFirstIndex; row <= kLastIndex; ++row) {
            const bool level_area = column >= 1 && column <= 30 && row >= 1 && row <= 18;
            const float wanted = level_area ? static_cast<float>(levelCell(level_bytes, column, row)) : 0.0F;
            const float held = playfield(static_cast<float>(column), static_cast<float>(row));
            if (held != wanted) {
                found += " (" + std::to_string(column) + ", " + std::to_string(row) + ") holds " +
                         std::to_string(held) + ";";
            }
        }
    }
    return found;
}

int flagsIn(const std::string& level_bytes) {
    int flags = 0;
    for (int column = 1; column <= 30; ++column) {
        for (int row = 1; row <= 18; ++row) {
            flags += levelCell(level_bytes, column, row) == 2 ? 1 : 0;
        }
    }
    return flags;
}

// The first frame of a level: its tiles, player 1's craft and over it player
// 2's, both on the start position.
Bitmap firstFramePicture(const std::string& level_bytes, float x, float y) {
    Bitmap picture = levelPicture(level_bytes);
    picture.paint(static_cast<int>(x) - 10, static_cast<int>(y) - 10, craftImage);
    picture.paint(static_cast<int>(x) - 10, static_cast<int>(y) - 10, markedCraftImage);
    return picture;
}

struct LevelCase {
    const char* label;
    std::string bytes;
    float startX;
    float startY;
};

void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.label; }

class LevelFile : public GameTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelFile, FillsThePlayfieldDrawsTheTilesAndPlacesBothCraft) {
    const LevelCase& c = GetParam();
    writeLevel("TEST.LEV", c.bytes);
    watch.keepFrameScreens = true;
    std::string cells;
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 1) {
            cells = playfieldDifferences(c.bytes);
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0) << end.report;
    ASSERT_EQ(watch.frames.size(), 1U);
    const Shot& first = watch.frames[0];
    EXPECT_EQ(cells, "");
    EXPECT_EQ(first.objectsLeft, static_cast<float>(flagsIn(c.bytes)));
    EXPECT_EQ(first.startX, c.startX);
    EXPECT_EQ(first.startY, c.startY);
    EXPECT_EQ(first.craft1.x, c.startX);
    EXPECT_EQ(first.craft1.y, c.startY);
    EXPECT_EQ(first.craft2.x, c.startX);
    EXPECT_EQ(first.craft2.y, c.startY);
    EXPECT_EQ(pictureDifferences(Bitmap::ofBits(first.bits.data()), firstFramePicture(c.bytes, c.startX, c.startY),
                                 kBelowStatusLine),
              "");
}

std::string withBytes(std::string bytes, const std::vector<std::pair<int, int>>& at) {
    for (const auto& [k, value] : at) {
        bytes[static_cast<std::size_t>(k)] = static_cast<char>(value);
    }
    return bytes;
}

// The digit characters and line ends of a level drawn as text; they mean
// nothing, so only the start byte counts.
std::string digitCharacters() {
    std::string bytes;
    while (bytes.size() < 540) {
        bytes += "1212345\r\n";
    }
    bytes.resize(540);
    return withBytes(bytes, {{200, 5}});
}

std::string everyTile() {
    std::string bytes(540, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<char>(k % 7 == 3 ? 1 + k % 4 : 0);
    }
    return withBytes(bytes, {{200, 5}});
}

const std::string kZeros(540, '\0');

INSTANTIATE_TEST_SUITE_P(
    Game, LevelFile,
    ::testing::Values(
        // Byte 0 is (1, 1), 17 is (1, 18), 18 is (2, 1), 19 is (2, 2), 539 is (30, 18).
        LevelCase{"ColumnOrder", withBytes(kZeros, {{0, 1}, {17, 2}, {18, 3}, {19, 2}, {539, 4}, {200, 5}}), 240, 60},
        LevelCase{"EveryTileKind", everyTile(), 240, 60},
        LevelCase{"StartInTheFirstByte", withBytes(kZeros, {{0, 5}}), 20, 20},
        LevelCase{"StartInTheLastByte", withBytes(kZeros, {{539, 5}, {0, 2}}), 600, 360},
        // (3, 4) then (3, 9): the later one wins.
        LevelCase{"TwoStartsInOneColumn", withBytes(kZeros, {{39, 5}, {44, 5}}), 60, 180},
        // (4, 2) is read after (3, 9).
        LevelCase{"TwoStartsInTwoColumns", withBytes(kZeros, {{44, 5}, {55, 5}}), 80, 40},
        LevelCase{"DigitCharactersMeanNothing", digitCharacters(), 240, 60},
        LevelCase{"ValuesThatMeanNothing", withBytes(kZeros, {{1, 6}, {2, 255}, {3, 13}, {4, 10}, {200, 5}}), 240, 60},
        // Byte 100 is (6, 11); from there every cell is -1.
        LevelCase{"HundredBytes", withBytes(std::string(100, '\3'), {{10, 2}, {99, 1}, {60, 5}}), 80, 140},
        LevelCase{"SixHundredBytes", withBytes(std::string(540, '\0') + std::string(60, '\2'), {{5, 2}, {200, 5}}), 240,
                  60}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(LevelFiles, TheNextLevelHasExactlyItsFilesCellsAgain) {
    // Player 1 falls through a point and a stone-free column onto the flag;
    // the same file, played again, is whole again.
    const std::string bytes = levelBytes({{{5, 3}, 5}, {{5, 4}, 3}, {{5, 5}, 3}, {{5, 7}, 2}, {{9, 9}, 1}});
    folder.writeLevelList({"SAME.LEV", "SAME.LEV"});
    folder.write("SAME.LEV", bytes);
    watch.keepFrameScreens = true;
    std::string after_first;
    std::string second_start;
    watch.onFrame = [&](const Shot& shot) {
        if (shot.level == 1 && shot.frameOfLevel == 1) {
            watch.pressDuringDelay(scanKey(kScanDown));
        }
        if (shot.level == 2 && shot.frameOfLevel == 1) {
            second_start = playfieldDifferences(bytes);
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    watch.onWait = [&](const Shot& shot) {
        if (shot.level == 2) {
            after_first = playfieldDifferences(bytes);
        }
    };
    const GameEnd end = play();

    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_NE(after_first, "") << "the first level took its points and its flag";
    EXPECT_EQ(second_start, "");
    const std::vector<Shot> second = watch.framesOfLevel(2);
    ASSERT_EQ(second.size(), 1U);
    EXPECT_EQ(
        pictureDifferences(Bitmap::ofBits(second[0].bits.data()), firstFramePicture(bytes, 100, 60), kBelowStatusLine),
        "");
}

// An index out of range names the game's call, as the services' errors do:
// each entry's own line, so two places give two numbers.
TEST(IndexErrors, NameThePlaceOfTheCallNotOfTheAccessor) {
    struct Call {
        const char* what;
        std::function<void()> call;
        std::uint_least32_t line;
    };
    // Each entry on one line: the call and its expected line are the same.
    const std::vector<Call> calls = {
        {"playfield column 41", [] { playfield(41, 1); }, std::source_location::current().line()},
        {"playfield row -5", [] { playfield(1, -5); }, std::source_location::current().line()},
        {"levelFiles 111", [] { levelFiles(111); }, std::source_location::current().line()},
        {"levelFiles -1", [] { levelFiles(-1); }, std::source_location::current().line()},
    };
    HeadlessHost host;
    for (const Call& c : calls) {
        const GameEnd end = runOn(host, c.call);
        EXPECT_EQ(end.exitStatus, 1) << c.what;
        EXPECT_EQ(end.report, "Error 9 at pgm-ctr: " + std::to_string(errorPosition("levels_test.cpp", c.line)))
            << c.what;
    }
    // The edges of both arrays are inside.
    EXPECT_EQ(runOn(host, [] { playfield(-4, 40) = playfield(40, -4); }).exitStatus, -1);
    EXPECT_EQ(runOn(host, [] { levelFiles(0) = levelFiles(110); }).exitStatus, -1);
}

}  // namespace
}  // namespace quendrafel::testing
