// The PC timer: 1193182 / 65536 ticks a second (about 18.2). Tick numbers are
// always derived from the absolute time, so they cannot drift.
#pragma once

#include <cstdint>

namespace quendrafel {

inline constexpr std::uint64_t kTimerHz = 1193182;
inline constexpr std::uint64_t kTimerDivisor = 65536;
inline constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;

// The tick that is running at time_us (tick 0 starts at time 0).
constexpr std::uint64_t tickAt(std::uint64_t time_us) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(time_us) * kTimerHz /
                                      (kTimerDivisor * kMicrosecondsPerSecond));
}

// The first whole microsecond at which `tick` is running.
constexpr std::uint64_t tickStart_us(std::uint64_t tick) {
    const auto scaled = static_cast<unsigned __int128>(tick) * kTimerDivisor * kMicrosecondsPerSecond;
    return static_cast<std::uint64_t>((scaled + kTimerHz - 1) / kTimerHz);
}

static_assert(tickAt(tickStart_us(1)) == 1 && tickAt(tickStart_us(1) - 1) == 0);

}  // namespace quendrafel
