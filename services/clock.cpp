#include "services/clock.hpp"

#include "services/current_host.hpp"
#include "services/program_end.hpp"
#include "services/ticks.hpp"

namespace quendrafel {

namespace {

// The factor by which a delay's seconds become ticks: not quite the timer's
// rate of 1193182 / 65536.
constexpr double kTicksPerSecond = 18.20648193359375;
constexpr float kLongestDelaySeconds = 86400.0F;

}  // namespace

std::uint64_t delayTicks(float seconds) {
    // At most 1.6 million: adding and taking away 1.5 x 2^52 rounds it to the
    // nearest, ties to even, without a call into the maths library.
    const double ticks = static_cast<double>(seconds) * kTicksPerSecond;
    return static_cast<std::uint64_t>((ticks + 0x1.8p52) - 0x1.8p52);
}

std::uint64_t currentTick() { return tickAt(host().now_us()); }

void delaySeconds(float seconds, std::source_location where) {
    if (!(seconds >= 0.0F && seconds <= kLongestDelaySeconds)) {
        fatalError(kIllegalFunctionCall, where);
    }
    const std::uint64_t ticks = delayTicks(seconds);
    if (ticks == 0) {
        return;
    }
    showScreen();
    // The target tick runs from its first microsecond on: comparing times
    // spares a tick's divisions at every look at the clock.
    const std::uint64_t wake_us = tickStart_us(currentTick() + ticks);
    while (host().now_us() < wake_us) {
        host().sleepUntil(wake_us);
        if (host().quitRequested()) {
            endProgram(EndReason::Closed);
        }
    }
}

}  // namespace quendrafel
