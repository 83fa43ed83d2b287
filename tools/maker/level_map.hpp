// Level files and the text maps that makers draw them as.
//
// A level file is 540 bytes, one a cell, column by column: byte k is column
// 1 + k / 18, row 1 + k % 18. A map is what one sees on the screen: 18 lines
// (rows 1 to 18, top to bottom) of 30 characters (columns 1 to 30).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrafel::maker {

inline constexpr int kColumns = 30;
inline constexpr int kRows = 18;
inline constexpr int kLevelBytes = kColumns * kRows;
// What a cell past the end of a short file holds.
inline constexpr int kPastEnd = -1;

enum Cell : int { kEmpty = 0, kStone = 1, kFlag = 2, kPoint = 3, kPad = 4, kStart = 5 };

// The legend of the map, in the order the help lists it.
struct LegendEntry {
    char symbol;
    Cell cell;
    const char* name;
};
inline constexpr std::array<LegendEntry, 6> kLevelLegend{{
    {'.', kEmpty, "empty"},
    {'#', kStone, "stone"},
    {'F', kFlag, "flag"},
    {'o', kPoint, "point"},
    {'=', kPad, "landing pad"},
    {'S', kStart, "start"},
}};

std::optional<int> levelValueOf(char symbol);
// The map character of a cell value, or '?' for a value that means nothing.
char levelSymbolOf(int value);
const char* cellName(int value);

// A level as the game reads it: the first 540 bytes, -1 past a short end.
struct Level {
    std::array<int, kLevelBytes> cells{};
    std::size_t fileBytes = kLevelBytes;

    // Column 1..30, row 1..18.
    int at(int column, int row) const { return cells[static_cast<std::size_t>(index(column, row))]; }
    void set(int column, int row, int value) { cells[static_cast<std::size_t>(index(column, row))] = value; }
    static int index(int column, int row) { return (column - 1) * kRows + (row - 1); }
};

// How many cells of the level hold `value`.
int cellCount(const Level& level, int value);

Level levelFromBytes(std::string_view bytes);
std::string levelToBytes(const Level& level);

// A map's text as a level file's 540 bytes; throws TextError naming `file`.
std::string buildLevelFile(std::string_view map_text, std::string_view file);

// What a maker should hear about a built map that the game takes but plays
// badly: no start, several starts, no flag.
std::vector<std::string> mapWarnings(const Level& level);

// Whether a file handed over as a level file is a text map not yet built:
// lines of printable characters, where a level file's cells are bytes 0 to 5.
bool looksLikeTextMap(std::string_view bytes);

// The map of any level file: cells that mean nothing (or lie past the end)
// show as '?', and notes below the map say what they hold.
// `file_bytes` is the file's whole length, when only its start was read.
std::string showLevelFile(std::string_view bytes, std::uint64_t file_bytes);
inline std::string showLevelFile(std::string_view bytes) { return showLevelFile(bytes, bytes.size()); }

// "column 3, row 9"
std::string cellPlace(int column, int row);

}  // namespace quendrafel::maker
