// The steps of a frame after the craft are erased, in the order runLevel
// calls them, and the flag that ends a level.
#pragma once

namespace quendrafel {

extern float levelDone;

void readControls();
void applyCellEffects(int player);
void blankCell(float column, float row);
void checkBoundsAndCompletion();

}  // namespace quendrafel
