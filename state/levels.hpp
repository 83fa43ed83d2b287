// The level list LEV.INI, the level files it names, and building a level.
#pragma once

#include <array>
#include <source_location>
#include <string>

namespace quendrafel {

inline constexpr int kMostLevels = 110;
inline constexpr int kLevelFileBytes = 540;

// Entries 1 to levelCount hold the names; entry 0 is never used.
struct LevelFiles {
    // An index outside 0..110 is fatal error 9, reported at the caller's place.
    std::string& operator()(float index, std::source_location where = std::source_location::current());

    std::array<std::string, kMostLevels + 1> names{};
};

extern LevelFiles levelFiles;
extern float objectsLeft;
extern float startX;
extern float startY;

void readLevelList();
void buildLevel();

}  // namespace quendrafel
