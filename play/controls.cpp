#include <string>

#include "play/craft.hpp"
#include "services/services.hpp"

namespace quendrafel {

namespace {

constexpr char kEscapeKey = 27;

void steer(Craft& craft, float dx, float dy) {
    craft.dx = dx;
    craft.dy = dy;
}

}  // namespace

void readControls() {
    const std::string keyText = pollKey();
    if (keyText == std::string(1, kEscapeKey)) {
        endProgram();
    }
    if (keyText == "p") {
        // The key that ends the pause stays queued; the next frame drops it.
        while (!keyWaiting()) {
        }
    }
    // Player 2: letters, exactly as typed ("y" and "z" for either layout).
    if (keyText == "c") {
        steer(craft2, 3, 1);
    }
    if (keyText == "y" || keyText == "z") {
        steer(craft2, -3, 1);
    }
    if (keyText == "s") {
        steer(craft2, 0, -4);
    }
    if (keyText == "x") {
        steer(craft2, 0, 3);
    }
    if (keyText.size() != 2) {
        return;
    }
    // Player 1: the scan code of an extended key.
    switch (keyText[1]) {
        case 'M':
            steer(craft1, 3, 1);
            break;
        case 'K':
            steer(craft1, -3, 1);
            break;
        case 'H':
            steer(craft1, 0, -4);
            break;
        case 'P':
            steer(craft1, 0, 3);
            break;
        default:
            break;
    }
}

}  // namespace quendrafel
