// A level file of arbitrary bytes and length, built by buildLevel on the
// headless host: the cells, the flag count, the start position and the
// picture must be what the bytes say, and nothing but the level file may be
// read or written.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_support.hpp"
#include "fuzz/support/sprites.hpp"
#include "hosts/headless_host.hpp"
#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "services/current_host.hpp"
#include "services/program_end.hpp"
#include "services/screen.hpp"
#include "services/text.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/playfield.hpp"
#include "state/sprites.hpp"

namespace {

using quendrafel::fuzz::fail;

quendrafel::HeadlessHost host;
std::array<std::string, 5> sprite_bytes;
std::string listing_before;

// Something a built level never holds, to see that every cell is written.
constexpr float kUnwritten = 77;
// Where the craft stand before the level, to see whether it moves them.
constexpr float kElsewhereX = 333;
constexpr float kElsewhereY = 222;

int cellOf(std::string_view bytes, int column, int row) {
    const auto k = static_cast<std::size_t>((column - 1) * 18 + (row - 1));
    return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : -1;
}

std::string place(int column, int row) { return "column " + std::to_string(column) + ", row " + std::to_string(row); }

void checkPicture(std::string_view bytes) {
    static quendrafel::fuzz::PackedPicture wanted;
    wanted.clear();
    for (int column = 1; column <= 30; ++column) {
        for (int row = 1; row <= 18; ++row) {
            const int value = cellOf(bytes, column, row);
            if (value < 1 || value > 4) {
                continue;  // nothing drawn: empty, the start, and codes that mean nothing
            }
            const std::string& tile = sprite_bytes[static_cast<std::size_t>(value)];
            for (int x = 0; x < 20; ++x) {
                for (int y = 0; y < 20; ++y) {
                    wanted.set(20 * column + x, 20 * row + y, quendrafel::fuzz::spritePixel(tile, x, y));
                }
            }
        }
    }
    if (const std::string differences = wanted.differencesFromScreen(); !differences.empty()) {
        fail("the level's picture: " + differences);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    quendrafel::fuzz::enterScratchFolder(argc, argv);
    // The craft, then stone, flag, point and pad at 1 to 4, as the cell codes.
    sprite_bytes = quendrafel::fuzz::writeSpriteFiles();
    quendrafel::useHost(host);
    quendrafel::setGraphicsMode();
    quendrafel::createPlayfield();
    quendrafel::buildSpriteImages();
    quendrafel::fuzz::writeFile("L.LEV", "");
    listing_before = quendrafel::fuzz::folderListing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendrafel;
    const std::string_view bytes = fuzz::bytesOf(data, size);
    fuzz::writeFile("L.LEV", bytes);
    levelFiles = LevelFiles{};
    levelFiles.names[1] = "l.lev";  // found whatever its case
    gameState.level = 1;
    gameState.levelCount = 1;
    for (int column = 1; column <= 30; ++column) {
        for (int row = 1; row <= 18; ++row) {
            playfield(static_cast<float>(column), static_cast<float>(row)) = kUnwritten;
        }
    }
    objectsLeft = kUnwritten;
    craft1.x = craft2.x = startX = kElsewhereX;
    craft1.y = craft2.y = startY = kElsewhereY;

    try {
        buildLevel();
    } catch (const ProgramEnd& end) {
        fail("buildLevel ended the program: \"" + end.report + "\"");
    }

    float flags = 0;
    int start_column = 0;
    int start_row = 0;
    for (int column = -4; column <= 40; ++column) {
        for (int row = -4; row <= 40; ++row) {
            const bool inside = column >= 1 && column <= 30 && row >= 1 && row <= 18;
            const float wanted = inside ? static_cast<float>(cellOf(bytes, column, row)) : 0.0F;
            const float got = playfield(static_cast<float>(column), static_cast<float>(row));
            if (got != wanted) {
                fail(place(column, row) + " holds " + std::to_string(got) + " instead of " + std::to_string(wanted));
            }
            if (inside && wanted == 2) {
                ++flags;
            }
            if (inside && wanted == 5) {
                start_column = column;  // the last in reading order wins
                start_row = row;
            }
        }
    }
    if (objectsLeft != flags) {
        fail("objectsLeft " + std::to_string(objectsLeft) + " for " + std::to_string(flags) + " flags");
    }
    const float x = start_column == 0 ? kElsewhereX : static_cast<float>(20 * start_column);
    const float y = start_column == 0 ? kElsewhereY : static_cast<float>(20 * start_row);
    if (craft1.x != x || craft1.y != y || craft2.x != x || craft2.y != y || startX != x || startY != y) {
        fail("start (" + std::to_string(startX) + ", " + std::to_string(startY) + "), craft at (" +
             std::to_string(craft1.x) + ", " + std::to_string(craft1.y) + ") and (" + std::to_string(craft2.x) + ", " +
             std::to_string(craft2.y) + "), wanted all at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    }
    checkPicture(bytes);
    const TextCursor cursor = textCursor();
    if (cursor.row != 1 || cursor.column != 1) {
        fail("the text cursor is not at row 1, column 1");
    }
    std::string listing = listing_before;
    listing.replace(listing.find("L.LEV 0\n"), 8, "L.LEV " + std::to_string(size) + "\n");
    if (fuzz::folderListing() != listing) {
        fail("the folder changed:\n" + fuzz::folderListing());
    }
    return 0;
}
