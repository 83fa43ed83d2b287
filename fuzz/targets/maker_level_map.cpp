// The maker's level maps: any text is either a map, which gives exactly the
// level file a strict reading of it gives, or a TextError that points into
// the text; and any level file shows as a map that builds the file again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/char_grid_reading.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "tools/maker/char_grid.hpp"
#include "tools/maker/level_map.hpp"

namespace {

using quendrafel::fuzz::fail;
using quendrafel::fuzz::printable;

// The order here differs from the cell values ('S' is at index 4 but is cell 5), so use this
// string only to pick symbols, never to translate them.
constexpr std::string_view kSymbols = ".#FoS=";

std::optional<int> cellOfSymbol(char c) {
    switch (c) {
        case '.':
            return 0;
        case '#':
            return 1;
        case 'F':
            return 2;
        case 'o':
            return 3;
        case '=':
            return 4;
        case 'S':
            return 5;
        default:
            return std::nullopt;
    }
}

// The inverse of cellOfSymbol for 0 to 5. Anything else gives '?', including the -1 that
// checkShownFile uses for a cell past the file's end.
char symbolOfCell(int value) { return value >= 0 && value <= 5 ? ".#Fo=S"[value] : '?'; }

void checkMapText(std::string_view text) {
    const auto wanted = quendrafel::fuzz::readPicture(text, 30, 18, cellOfSymbol);
    const auto built = quendrafel::fuzz::buildAsTheReadingSays<quendrafel::maker::TextError>(
        text, wanted.has_value(),
        [](std::string_view t, const std::string& name) { return quendrafel::maker::buildLevelFile(t, name); },
        "in.map", "map", 540);
    if (!built) {
        return;
    }
    const std::string& bytes = *built;
    // The file runs down the columns, 18 bytes each, while the reading runs along the rows, 30
    // cells each. Column 2, row 3 is byte 1 * 18 + 2 = 20 of the file but cell 2 * 30 + 1 = 61 of
    // the reading.
    for (int column = 1; column <= 30; ++column) {
        for (int row = 1; row <= 18; ++row) {
            const int got = static_cast<unsigned char>(bytes[static_cast<std::size_t>((column - 1) * 18 + row - 1)]);
            if (got != (*wanted)[static_cast<std::size_t>((row - 1) * 30 + column - 1)]) {
                fail("column " + std::to_string(column) + ", row " + std::to_string(row) + " gets byte " +
                     std::to_string(got));
            }
        }
    }
}

void checkShownFile(std::string_view bytes) {
    const std::string shown = quendrafel::maker::showLevelFile(bytes);
    const std::string map = quendrafel::fuzz::firstLines(shown, 18);
    bool all_tiles = bytes.size() >= 540;
    for (int row = 1; row <= 18; ++row) {
        for (int column = 1; column <= 30; ++column) {
            const auto k = static_cast<std::size_t>((column - 1) * 18 + row - 1);
            const int value = k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : -1;
            // The -1 of a missing cell passes this test, but then the file is shorter than 540
            // bytes and all_tiles began as false.
            all_tiles = all_tiles && value <= 5;
            const auto at = static_cast<std::size_t>((row - 1) * 31 + column - 1);
            // A map row takes 31 characters, 30 symbols and a line end. The size is tested first
            // so that a short map fails here instead of being indexed past its end.
            if (map.size() != 18 * 31 || map[at] != symbolOfCell(value) || map[(row - 1) * 31 + 30] != '\n') {
                fail("the map of \"" + printable(bytes) + "\" shows column " + std::to_string(column) + ", row " +
                     std::to_string(row) + " wrong:\n" + printable(shown));
            }
        }
    }
    if (all_tiles) {
        // Only the first 540 bytes can come back, because the map has no place for anything after
        // them.
        if (quendrafel::maker::buildLevelFile(map, "shown.map") != bytes.substr(0, 540)) {
            fail("the shown map does not build the file again");
        }
        // A longer file of valid tiles is left out here: it may show notes or not.
        if (bytes.size() == 540 && shown != map) {
            fail("a file of 540 tile bytes shows notes: " + printable(shown));
        }
    } else if (shown == map) {
        fail("a file with cells that mean nothing, or past its end, shows no note");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = quendrafel::fuzz::bytesOf(data, size);
    checkMapText(input);
    checkShownFile(input);
    // Most inputs are far from a map; one made of the input's bytes read as
    // symbols gets the parser past its first checks.
    std::string drawn;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto code = static_cast<unsigned char>(input[i]);
        // The 240 codes below 0xF0 split evenly, 40 to each of the six symbols; code 65 gives
        // index 5, '='. Of the rest, 0xFF becomes a carriage return and the other 15 a line feed.
        drawn += code < 0xF0 ? kSymbols[code % kSymbols.size()] : code == 0xFF ? '\r' : '\n';
    }
    checkMapText(drawn);
    return 0;
}
