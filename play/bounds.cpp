#include "game/game_state.hpp"
#include "game/levels.hpp"
#include "play/frame_steps.hpp"

namespace quendrafel {

namespace {

// The centre's limits keep the saved 21 x 21 background on the screen and
// the craft below the status line.
constexpr float kLeftmostX = 31;
constexpr float kRightmostX = 609;
constexpr float kTopmostY = 32;
constexpr float kLowestY = 368;

void clamp(Craft& craft) {
    if (craft.x < kLeftmostX) {
        craft.x = kLeftmostX;
    }
    if (craft.x > kRightmostX) {
        craft.x = kRightmostX;
    }
    if (craft.y < kTopmostY) {
        craft.y = kTopmostY;
    }
    if (craft.y > kLowestY) {
        craft.y = kLowestY;
    }
}

}  // namespace

void checkBoundsAndCompletion() {
    if (objectsLeft == 0) {
        levelDone = 1;
        return;
    }
    clamp(craft1);
    clamp(craft2);
}

}  // namespace quendrafel
