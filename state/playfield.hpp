// The level grid: 45 x 45 cells indexed -4 to 40; levels fill columns 1 to 30
// and rows 1 to 18.
#pragma once

#include <array>
#include <source_location>

namespace quendrafel {

enum class TileKind { Empty = 0, Stone = 1, Flag = 2, Point = 3, LandingPad = 4, Start = 5 };

inline constexpr int kFirstIndex = -4;
inline constexpr int kLastIndex = 40;
inline constexpr int kLevelColumns = 30;
inline constexpr int kLevelRows = 18;
inline constexpr int kCellSize = 20;

struct Playfield {
    // An index outside -4..40 is fatal error 9, reported at the caller's place.
    float& operator()(float column, float row, std::source_location where = std::source_location::current());

    std::array<float, (kLastIndex - kFirstIndex + 1) * (kLastIndex - kFirstIndex + 1)> cells{};
};

extern Playfield playfield;

void createPlayfield();

inline bool isTile(float cell, TileKind kind) { return cell == static_cast<float>(kind); }

}  // namespace quendrafel
