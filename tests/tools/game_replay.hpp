// Plays a level in the game's own frame loop on the headless host, player 1
// pressing a key script, and records every frame as the tool's model does.
#pragma once

#include <vector>

#include "tools/maker/flight.hpp"
#include "tools/maker/level_map.hpp"

namespace quendrafel::maker {

// keys[t - 1] arrives in time for frame t's keyboard step. Stops after the
// last key's frame, at the end of the level or when the game is lost.
std::vector<FrameState> playInGame(const Level& level, const std::vector<Key>& keys);

}  // namespace quendrafel::maker
