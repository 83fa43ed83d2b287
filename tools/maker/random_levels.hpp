// Random levels of the kinds that make `check` work hardest, for the soak
// test, the fuzz target and the figures: flags in rings of stones, flags
// behind walls, serpentines with landing pads, and fields strewn with
// stones; points in all of them. A seed names each level.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/maker/level_map.hpp"

namespace quendrafel::maker {

enum class LevelFamily { kRings, kWalls, kSerpentine, kStrewn };
inline constexpr int kLevelFamilies = 4;

class RandomLevels {
public:
    explicit RandomLevels(std::uint64_t seed) : random_(seed) {}

    Level next() { return of(static_cast<LevelFamily>(below(kLevelFamilies))); }

    Level of(LevelFamily family) {
        Level level;
        level.cells.fill(kEmpty);
        switch (family) {
            case LevelFamily::kRings:
                rings(level);
                break;
            case LevelFamily::kWalls:
                walls(level);
                break;
            case LevelFamily::kSerpentine:
                serpentine(level);
                break;
            case LevelFamily::kStrewn:
                strewn(level);
                break;
        }
        return level;
    }

    // A list of two to four levels, so that lives and points carry over.
    std::vector<Level> campaign() {
        std::vector<Level> levels(static_cast<std::size_t>(2 + below(3)));
        for (Level& level : levels) {
            level = next();
        }
        return levels;
    }

private:
    int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }

    // Points on empty cells, a few or enough for a life or two.
    void points(Level& level) {
        const int count = below(3) == 0 ? between(20, 60) : below(8);
        scatter(level, kPoint, count);
    }

    void scatter(Level& level, int cell, int count) {
        for (int tries = 0; count > 0 && tries < 2000; ++tries) {
            const int column = between(1, kColumns);
            const int row = between(1, kRows);
            if (level.at(column, row) == kEmpty) {
                level.set(column, row, cell);
                --count;
            }
        }
    }

    // One to five flags, each in a ring of the eight stones around it.
    void rings(Level& level) {
        const int flags = between(1, 5);
        for (int placed = 0, tries = 0; placed < flags && tries < 500; ++tries) {
            const int column = between(2, kColumns - 1);
            const int row = between(2, kRows - 1);
            bool free = true;
            for (int dc = -1; dc <= 1; ++dc) {
                for (int dr = -1; dr <= 1; ++dr) {
                    free = free && level.at(column + dc, row + dr) == kEmpty;
                }
            }
            if (!free) {
                continue;
            }
            for (int dc = -1; dc <= 1; ++dc) {
                for (int dr = -1; dr <= 1; ++dr) {
                    level.set(column + dc, row + dr, dc == 0 && dr == 0 ? kFlag : kStone);
                }
            }
            ++placed;
        }
        scatter(level, kStart, 1);
        points(level);
    }

    // Walls across the level, one to three stones thick, with or without a
    // gap; the start before the first, flags behind them.
    void walls(Level& level) {
        const int count = between(1, 4);
        int column = between(4, 8);
        for (int i = 0; i < count && column <= kColumns - 2; ++i) {
            const int thick = between(1, 3);
            const int gap = below(2) == 0 ? between(1, kRows) : 0;
            for (int c = column; c < column + thick && c <= kColumns; ++c) {
                for (int row = 1; row <= kRows; ++row) {
                    if (row != gap) {
                        level.set(c, row, kStone);
                    }
                }
            }
            column += thick + between(2, 6);
        }
        level.set(between(1, 3), between(1, kRows), kStart);
        for (int flags = between(1, 3); flags > 0; --flags) {
            const int c = between(std::min(column, kColumns), kColumns);
            const int row = between(1, kRows);
            if (level.at(c, row) == kEmpty) {
                level.set(c, row, kFlag);
            }
        }
        points(level);
        scatter(level, kPad, below(3));
    }

    // Lanes of one or two rows between walls with a gap at alternate ends;
    // pads at the start, at turns or nowhere; flags at the far end and on
    // the way.
    void serpentine(Level& level) {
        const int lane = between(1, 2);
        const int thick = between(1, 2);
        bool gap_right = true;
        int row = 1 + lane;
        while (row + thick <= kRows) {
            for (int r = row; r < row + thick; ++r) {
                for (int column = 1; column <= kColumns; ++column) {
                    level.set(column, r, kStone);
                }
                level.set(gap_right ? kColumns : 1, r, kEmpty);
            }
            gap_right = !gap_right;
            row += thick + lane;
        }
        level.set(1, 1, kStart);
        if (below(2) == 0) {
            level.set(2, 1, kPad);
            if (lane == 2) {
                level.set(1, 2, kPad);
                level.set(2, 2, kPad);
            }
        }
        if (below(2) == 0) {
            scatter(level, kPad, between(1, 4));
        }
        for (int r = kRows; r >= 1; --r) {
            if (level.at(1, r) == kEmpty || level.at(kColumns, r) == kEmpty) {
                level.set(level.at(1, r) == kEmpty ? 1 : kColumns, r, kFlag);
                break;
            }
        }
        scatter(level, kFlag, below(2));
        points(level);
    }

    // Stones strewn over a quarter to a half of the field.
    void strewn(Level& level) {
        const int stones = between(kLevelBytes / 6, kLevelBytes / 2);
        scatter(level, kStone, stones);
        scatter(level, kStart, 1);
        scatter(level, kFlag, between(1, 4));
        scatter(level, kPad, below(3));
        points(level);
    }

    std::mt19937_64 random_;
};

}  // namespace quendrafel::maker
