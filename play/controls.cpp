#include <cstdint>
#include <string>

#include "play/frame_steps.hpp"
#include "services/services.hpp"
#include "state/game_state.hpp"

namespace quendrafel {

namespace {

void steer(Craft& craft, const Velocity& velocity) {
    craft.dx = velocity.dx;
    craft.dy = velocity.dy;
}

}  // namespace

void readControls() { actOnKey(pollKey()); }

void actOnKey(const std::string& keyText) {
    if (keyText.empty()) {
        return;  // no key this frame, as in most frames
    }
    if (keyText == std::string(1, static_cast<char>(kEscapeCharacter))) {
        endProgram(EndReason::Escape);
    }
    if (keyText == "p") {
        // The key that ends the pause stays queued; the next frame drops it.
        while (!keyWaiting()) {
        }
    }
    // Player 2: letters, exactly as typed ("y" and "z" for either layout).
    if (keyText == "c") {
        steer(craft2, kRightVelocity);
    }
    if (keyText == "y" || keyText == "z") {
        steer(craft2, kLeftVelocity);
    }
    if (keyText == "s") {
        steer(craft2, kUpVelocity);
    }
    if (keyText == "x") {
        steer(craft2, kDownVelocity);
    }
    if (keyText.size() != 2) {
        return;
    }
    // Player 1: the scan code of an extended key.
    switch (static_cast<std::uint8_t>(keyText[1])) {
        case kScanRight:
            steer(craft1, kRightVelocity);
            break;
        case kScanLeft:
            steer(craft1, kLeftVelocity);
            break;
        case kScanUp:
            steer(craft1, kUpVelocity);
            break;
        case kScanDown:
            steer(craft1, kDownVelocity);
            break;
        default:
            break;
    }
}

}  // namespace quendrafel
