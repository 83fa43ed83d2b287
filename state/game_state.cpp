/*
 * Defines the shared run record and two craft pointing at sprite images filled later.
 */
#include "state/game_state.hpp"

#include "state/sprites.hpp"

namespace quendrafel {

GameState gameState;
Craft craft1 = newCraft(craftImage);
Craft craft2 = newCraft(markedCraftImage);

}  // namespace quendrafel
