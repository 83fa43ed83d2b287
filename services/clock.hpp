#pragma once

#include <cstdint>

#include "services/program_end.hpp"

namespace quendrafel {

// Waits a whole number of clock ticks: seconds x 18.20648193359375, rounded
// to the nearest, ties to even. 0.1 s is two ticks, 55 to 110 ms.
void delaySeconds(float seconds, std::source_location where = std::source_location::current());

// The whole ticks that delaySeconds waits for `seconds` (0 to 86400).
std::uint64_t delayTicks(float seconds);

// The number of the clock tick running now.
std::uint64_t currentTick();

}  // namespace quendrafel
