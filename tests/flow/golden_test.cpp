// Whole screens compared pixel for pixel with pictures kept under
// tests/flow/golden/ as PNG files. A missing picture is written (for a person to look at
// before it is kept) only when QUENDRAFEL_UPDATE_GOLDEN=1; otherwise it fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"
#include "tests/support/pictures.hpp"

namespace quendrafel::testing {
namespace {

// A level with every kind of tile; player 1 falls from the start (15, 9)
// onto the only flag, three cells below.
std::string goldenLevel() {
    // Keys are (column, row) pairs. The start and the flag go in first, and the loop below never
    // writes to column 15, so both survive and the fall between them stays clear.
    std::map<std::pair<int, int>, int> cells{{{15, 9}, 5}, {{15, 12}, 2}};
    for (int column = 1; column <= 30; ++column) {
        for (int row = 1; row <= 18; ++row) {
            // A fixed formula, so each run builds the same map: cell (1, 1) gives 16 % 13 = 3 and
            // gets tile 3, while cell (2, 1) gives 21 % 13 = 8 and stays empty. Kind 2 is refused
            // below, because a second flag would change when the level ends.
            const int kind = (column * 5 + row * 11) % 13;
            if (column != 15 && kind >= 1 && kind <= 4 && kind != 2) {
                cells[{column, row}] = kind;
            }
        }
    }
    return levelBytes(cells);
}

// Holds its own copies of the shots, since the watch, the host and the folder that made them are
// gone when playGoldenGame returns.
struct PlayedGame {
    GameEnd end;
    std::vector<Shot> waits;
    std::vector<Shot> frames;
};

PlayedGame playGoldenGame() {
    GameFolder folder;
    writeTestSprites(folder);
    folder.writeLevelList({"GOLDEN.LEV"});
    folder.write("GOLDEN.LEV", goldenLevel());
    HeadlessHost host;
    GameWatch watch(host);
    watch.keepFrameScreens = true;
    watch.onFrame = [&](const Shot& shot) {
        // The key goes in on the same frame of a level in each run, so the pictures can be
        // compared with stored ones.
        if (shot.frameOfLevel == 1) {
            watch.pressDuringDelay(scanKey(kScanDown));
        }
    };
    const GameEnd end = playGame(host);
    return {end, watch.waits, watch.frames};
}

// `pick` returns a pointer into the game it is given, or null when that game has no such picture;
// the pointer must not outlive the game.
struct GoldenCase {
    const char* name;
    std::function<const Shot*(const PlayedGame&)> pick;
};

// GoogleTest finds this by argument-dependent lookup and shows the case by name instead of by its
// raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

class GoldenPicture : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenPicture, MatchesPixelForPixel) {
    const PlayedGame game = playGoldenGame();
    ASSERT_EQ(game.end.exitStatus, 0) << game.end.report;
    const Shot* shot = GetParam().pick(game);
    ASSERT_NE(shot, nullptr) << "the game never showed this picture";
    const std::filesystem::path golden =
        std::filesystem::path(QUENDRAFEL_TEST_DATA) / "flow" / "golden" / (std::string(GetParam().name) + ".png");

    // Only the exact value "1" allows writing. Even then the test is skipped, not passed, because
    // a picture just written proves nothing.
    if (!std::filesystem::exists(golden)) {
        const char* update = std::getenv("QUENDRAFEL_UPDATE_GOLDEN");
        if (update != nullptr && std::string(update) == "1") {
            ASSERT_EQ(writeScreenPng(golden, shot->bits.data()), "");
            GTEST_SKIP() << "wrote " << golden << "; look at it before keeping it";
        }
        FAIL() << golden << " is missing; run with QUENDRAFEL_UPDATE_GOLDEN=1 to write it";
    }

    const std::optional<Bitmap> wanted = readScreenPng(golden);
    ASSERT_TRUE(wanted.has_value()) << golden << " is not a 640 x 480 PNG picture";
    int differing = 0;
    std::string first;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const int want = wanted->at(x, y);
            // The count goes up only on a differing pixel, and it counts them all while only five
            // are listed: 7 differences give "7 pixels" and five positions.
            if (shot->pixel(x, y) != want && ++differing <= 5) {
                first += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    if (differing != 0) {
        const auto actual = std::filesystem::temp_directory_path() / (std::string(GetParam().name) + ".actual.png");
        writeScreenPng(actual, shot->bits.data());
        FAIL() << differing << " pixels differ from " << golden << ", first at" << first << "; the screen shown is in "
               << actual;
    }
}

const Shot* firstWait(const PlayedGame& game) { return game.waits.empty() ? nullptr : &game.waits.front(); }
const Shot* firstFrame(const PlayedGame& game) { return game.frames.empty() ? nullptr : &game.frames.front(); }
// Fewer than three waits means the game stopped too early for this picture, so it is reported as
// never shown rather than compared with some other wait.
const Shot* lastWait(const PlayedGame& game) { return game.waits.size() < 3 ? nullptr : &game.waits.back(); }

// The case name serves as test name and as file name of the PNG, so it must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Game, GoldenPicture,
                         ::testing::Values(GoldenCase{"intermission", firstWait}, GoldenCase{"first_frame", firstFrame},
                                           GoldenCase{"victory", lastWait}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendrafel::testing
