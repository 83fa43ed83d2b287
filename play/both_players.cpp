#include <string>

#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "services/services.hpp"

namespace quendrafel {

bool bothPlayersAtOnce = false;

void readEveryKey() {
    for (std::string key = pollKey(); !key.empty(); key = pollKey()) {
        actOnKey(key);
        if (key == "p") {
            // The key that ended the pause does nothing else, as in the
            // original, where the next frame throws it away.
            pollKey();
        }
    }
}

}  // namespace quendrafel
