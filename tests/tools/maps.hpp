// Small maps for the maker's tests, written the way a maker writes them.
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/maker/level_map.hpp"

namespace quendrafel::maker::testing {

// An empty map with the given cells set: {column, row} -> symbol.
inline std::string mapWith(const std::map<std::pair<int, int>, char>& cells) {
    std::vector<std::string> lines(kRows, std::string(kColumns, '.'));
    for (const auto& [place, symbol] : cells) {
        lines[static_cast<std::size_t>(place.second - 1)][static_cast<std::size_t>(place.first - 1)] = symbol;
    }
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

// A test's name from words that describe it: "a long line" -> "ALongLine".
inline std::string testName(const std::string& words) {
    std::string name;
    bool next_upper = true;
    for (const char c : words) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            next_upper = true;
            continue;
        }
        name += next_upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        next_upper = false;
    }
    return name;
}

// The level a map describes (the map must be valid).
inline Level levelOf(const std::string& map) { return levelFromBytes(buildLevelFile(map, "test")); }

}  // namespace quendrafel::maker::testing
