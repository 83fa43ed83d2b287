#include "game/game_state.hpp"
#include "game/levels.hpp"
#include "play/frame_steps.hpp"

namespace quendrafel {

namespace {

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
