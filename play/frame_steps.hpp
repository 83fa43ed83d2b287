// The steps of a frame after the craft are erased, in the order runLevel
// calls them, and the flag that ends a level.
#pragma once

#include <string>

namespace quendrafel {

extern float levelDone;

void readControls();
// What readControls does with the key it took: Escape, the pause, steering.
void actOnKey(const std::string& keyText);
// Both players at once: every waiting key, in order (see bothPlayersAtOnce).
void readEveryKey();
void applyCellEffects(int player);
void blankCell(float column, float row);
void checkBoundsAndCompletion();

}  // namespace quendrafel
