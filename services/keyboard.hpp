// The keyboard as the game reads it: key texts taken from a queue in arrival
// order.
#pragma once

#include <string>

#include "services/host.hpp"
#include "services/program_end.hpp"

namespace quendrafel {

// How many keys can wait at once; further keys are dropped until one is taken,
// as a PC's type-ahead buffer does.
inline constexpr int kKeyQueueCapacity = 64;

// One character for a key with a character code, else code 0 and the scan code.
std::string keyText(KeyPress key);

std::string pollKey();
bool keyWaiting();
std::string waitKeys(float count, std::source_location where = std::source_location::current());

// For the platform: where the host's key presses go, and forgetting them.
KeySink& keyQueue();
void clearKeyQueue();

}  // namespace quendrafel
