// The PC timer: 1193182 / 65536 ticks a second (about 18.2). Tick numbers are
// always derived from the absolute time, so they cannot drift.
#pragma once

#include <cstdint>

namespace quendrafel {

inline constexpr std::uint64_t kTimerHz = 1193182;
inline constexpr std::uint64_t kTimerDivisor = 65536;
inline constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;

// In 64-bit arithmetic throughout (a 128-bit division is a library call, in
// WebAssembly too): the rate 1193182 / 65536000000 per microsecond is
// 596591 / 32768000000 in lowest terms, and splitting the time at a multiple
// of that denominator keeps every product below 2^64 for any input.
inline constexpr std::uint64_t kTickNumerator = kTimerHz / 2;                                  // 596591
inline constexpr std::uint64_t kTickDenominator = kTimerDivisor * kMicrosecondsPerSecond / 2;  // 32768000000

// The tick that is running at time_us (tick 0 starts at time 0). Below one
// period (9.1 hours) it takes a single division: WebAssembly has no
// multiplication by a constant's reciprocal, so each one counts.
constexpr std::uint64_t tickAt(std::uint64_t time_us) {
    if (time_us < kTickDenominator) {
        return time_us * kTickNumerator / kTickDenominator;
    }
    const std::uint64_t periods = time_us / kTickDenominator;
    const std::uint64_t rest = time_us % kTickDenominator;
    return periods * kTickNumerator + rest * kTickNumerator / kTickDenominator;
}

// The first whole microsecond at which `tick` is running.
constexpr std::uint64_t tickStart_us(std::uint64_t tick) {
    if (tick < kTickNumerator) {
        return (tick * kTickDenominator + kTickNumerator - 1) / kTickNumerator;
    }
    const std::uint64_t periods = tick / kTickNumerator;
    const std::uint64_t rest = tick % kTickNumerator;
    return periods * kTickDenominator + (rest * kTickDenominator + kTickNumerator - 1) / kTickNumerator;
}

static_assert(tickAt(tickStart_us(1)) == 1 && tickAt(tickStart_us(1) - 1) == 0);

}  // namespace quendrafel
