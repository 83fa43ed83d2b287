/*
 * Last step of a frame: with no objects left it sets levelDone, which runLevel tests straight
 * afterwards, and skips the clamping; otherwise both craft are pulled back inside the limits,
 * their velocities untouched.
 */
#include "play/frame_steps.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"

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
