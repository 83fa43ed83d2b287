#include "services/clock.hpp"

#include <cmath>

#include "services/platform.hpp"
#include "services/program_end.hpp"
#include "services/ticks.hpp"

namespace quendrafel {

namespace {

constexpr double kTicksPerSecond = 18.20648193359375;
constexpr float kLongestDelaySeconds = 86400.0F;

}  // namespace

std::uint64_t currentTick() { return tickAt(host().now_us()); }

void delaySeconds(float seconds, std::source_location where) {
    if (!(seconds >= 0.0F && seconds <= kLongestDelaySeconds)) {
        fatalError(kIllegalFunctionCall, where);
    }
    const auto ticks = static_cast<std::uint64_t>(std::nearbyint(static_cast<double>(seconds) * kTicksPerSecond));
    if (ticks == 0) {
        return;
    }
    showScreen();
    const std::uint64_t target = currentTick() + ticks;
    while (currentTick() < target) {
        host().sleepUntil(tickStart_us(target));
        if (host().quitRequested()) {
            endProgram(EndReason::Closed);
        }
    }
}

}  // namespace quendrafel
