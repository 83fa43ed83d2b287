/*
 * Holds the level grid and maps a float column and row to one flat array, column after column.
 * Each index is checked by itself, so a bad row cannot reach into a neighbouring column.
 */
#include "state/playfield.hpp"

#include "services/numbers.hpp"
#include "services/program_end.hpp"

namespace quendrafel {

Playfield playfield;

namespace {

constexpr int kSide = kLastIndex - kFirstIndex + 1;

int checkedIndex(float index, std::source_location where) {
    const int i = roundToInteger(index);
    if (i < kFirstIndex || i > kLastIndex) {
        fatalError(kIndexOutOfRange, where);
    }
    return i - kFirstIndex;
}

}  // namespace

float& Playfield::operator()(float column, float row, std::source_location where) {
    const int c = checkedIndex(column, where);
    const int r = checkedIndex(row, where);
    // Cell (1, 1) is at 5 * 45 + 5 = 230.
    return cells[static_cast<std::size_t>(c * kSide + r)];
}

void createPlayfield() { playfield = Playfield{}; }

}  // namespace quendrafel
