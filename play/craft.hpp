// The two craft and the frame loop that moves, draws and erases them.
#pragma once

#include "services/screen.hpp"

namespace quendrafel {

struct Craft {
    float x = 0;  // centre, in screen pixels
    float y = 0;
    float dx = 0;  // pixels a frame
    float dy = 0;
    Image background;  // the 21 x 21 pixels under the craft while it is drawn
    const Image* sprite = nullptr;
};

// A craft at rest at (0, 0), as at the start of the program.
inline Craft newCraft(const Image& sprite) {
    Craft craft;
    craft.sprite = &sprite;
    return craft;
}

extern Craft craft1;  // player 1, arrow keys
extern Craft craft2;  // player 2, letter keys
extern float levelDone;

void runLevel();
void readControls();
void applyCellEffects(int player);
void blankCell(float column, float row);
void checkBoundsAndCompletion();

}  // namespace quendrafel
