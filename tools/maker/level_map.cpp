/*
 * Turns a level between the text map a maker draws, the file's bytes, and the Level that stands
 * between them. A map runs row by row and a file column by column, so Level::index does the
 * turning and the other code goes through at() and set() or the same division by kRows. Building
 * goes from text through a Level to bytes, and showing goes back, with notes on cells the legend
 * doesn't know. Cells past a short file's end hold kPastEnd, which both the writing and the
 * showing code rely on.
 */
#include "tools/maker/level_map.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "tools/maker/char_grid.hpp"

namespace quendrafel::maker {

namespace {

// The symbols are spelled out here apart from kLevelLegend, so a change to the one has to be made
// in the other too.
constexpr GridShape kMapShape{kColumns, kRows, "level map", ". # F o = S"};

// Enough places to find the cells; the count says the rest.
constexpr std::size_t kPlacesListed = 6;

// Takes file indices, not map positions: index 40 is column 1 + 40 / 18 = 3, row 1 + 40 % 18 = 5.
// With nine indices, six places are listed and "; and 3 more" follows.
std::string listPlaces(const std::vector<int>& indices) {
    std::string text;
    for (std::size_t i = 0; i < indices.size() && i < kPlacesListed; ++i) {
        text += (i == 0 ? "" : "; ") + cellPlace(1 + indices[i] / kRows, 1 + indices[i] % kRows);
    }
    if (indices.size() > kPlacesListed) {
        text += "; and " + std::to_string(indices.size() - kPlacesListed) + " more";
    }
    return text;
}

}  // namespace

std::optional<int> levelValueOf(char symbol) {
    for (const auto& entry : kLevelLegend) {
        if (entry.symbol == symbol) {
            return entry.cell;
        }
    }
    return std::nullopt;
}

char levelSymbolOf(int value) {
    for (const auto& entry : kLevelLegend) {
        if (entry.cell == value) {
            return entry.symbol;
        }
    }
    return '?';
}

const char* cellName(int value) {
    for (const auto& entry : kLevelLegend) {
        if (entry.cell == value) {
            return entry.name;
        }
    }
    return "nothing";
}

std::string cellPlace(int column, int row) {
    return "column " + std::to_string(column) + ", row " + std::to_string(row);
}

int cellCount(const Level& level, int value) {
    return static_cast<int>(std::count(level.cells.begin(), level.cells.end(), value));
}

// The cast to unsigned char keeps byte 0xFF at 255; as a signed char it would be -1 and pass for
// kPastEnd. `fileBytes` gets the length of what was handed in, so a caller that read just the
// start of a file has to set it itself.
Level levelFromBytes(std::string_view bytes) {
    Level level;
    level.fileBytes = bytes.size();
    for (std::size_t k = 0; k < level.cells.size(); ++k) {
        level.cells[k] = k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : kPastEnd;
    }
    return level;
}

// Stops at the first kPastEnd, so a level read from a short file comes out just as short. A -1 set
// in the middle would drop the cells after it.
std::string levelToBytes(const Level& level) {
    std::string bytes;
    for (const int value : level.cells) {
        if (value == kPastEnd) {
            break;
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

std::string buildLevelFile(std::string_view map_text, std::string_view file) {
    const std::vector<int> by_row = readCharGrid(map_text, file, kMapShape, levelValueOf);
    Level level;
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            // Row 2, column 3 is number 32 in the map's order (1 * 30 + 2) and byte 37 in the file
            // (2 * 18 + 1).
            level.set(column, row, by_row[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))]);
        }
    }
    return levelToBytes(level);
}

std::vector<std::string> mapWarnings(const Level& level) {
    std::vector<std::string> warnings;
    const auto count = cellCount(level, kStart);
    if (count == 0) {
        warnings.emplace_back(
            "the map has no start (S): as the first level the game stops in its first frame with fatal error 5, "
            "later both craft begin where the previous level left them");
    } else if (count > 1) {
        warnings.push_back("the map has " + std::to_string(count) +
                           " starts (S): the last in column order counts, the others are empty cells");
    }
    if (cellCount(level, kFlag) == 0) {
        warnings.emplace_back("the map has no flag (F): the level is over after its first frame");
    }
    return warnings;
}

bool looksLikeTextMap(std::string_view bytes) {
    // Cells are 0 to 5, so a proper level file holds no line feed (10).
    if (bytes.find('\n') == std::string_view::npos) {
        return false;
    }
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        bytes.remove_prefix(kByteOrderMark.size());
    }
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return (code >= 0x20 && code < 0x7F) || c == '\n' || c == '\r' || c == '\t';
    });
}

std::string showLevelFile(std::string_view bytes, std::uint64_t file_bytes) {
    const Level level = levelFromBytes(bytes);
    std::string text;
    // Ordered by value, so the notes come in rising byte order whatever the order on the map.
    std::map<int, std::vector<int>> meaningless;  // value -> cell indices
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            const int value = level.at(column, row);
            text += levelSymbolOf(value);
            if (levelSymbolOf(value) == '?' && value != kPastEnd) {
                meaningless[value].push_back(Level::index(column, row));
            }
        }
        text += '\n';
    }
    std::string notes;
    // With 100 bytes, k is 100: the 440 cells from column 6, row 11 on are missing.
    if (file_bytes < kLevelBytes) {
        const int k = static_cast<int>(file_bytes);
        notes += "note: the file is " + std::to_string(file_bytes) + " bytes, not " + std::to_string(kLevelBytes) +
                 "; the " + std::to_string(kLevelBytes - k) + " cells from " + cellPlace(1 + k / kRows, 1 + k % kRows) +
                 " on lie past its end (shown as ?); the game reads -1 there, which acts as empty\n";
    } else if (file_bytes > kLevelBytes) {
        notes += "note: the file is " + std::to_string(file_bytes) + " bytes; the game reads only the first " +
                 std::to_string(kLevelBytes) + "\n";
    }
    for (const auto& [value, indices] : meaningless) {
        std::string shown = "byte " + std::to_string(value);
        // Starts above the space (0x20), which would show as nothing between the quotes.
        if (value >= 0x21 && value < 0x7F) {
            shown += " ('" + std::string(1, static_cast<char>(value)) + "')";
        }
        notes += "note: " + std::to_string(indices.size()) + (indices.size() == 1 ? " cell holds " : " cells hold ") +
                 shown + " (shown as ?), which means nothing; the game treats it as empty: " + listPlaces(indices) +
                 "\n";
    }
    if (!notes.empty()) {
        text += '\n' + notes;
    }
    return text;
}

}  // namespace quendrafel::maker
