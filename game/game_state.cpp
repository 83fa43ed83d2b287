/*
 * Defines the one game record and the two craft, each made from its own image.
 */
#include "game/game_state.hpp"

#include "game/sprites.hpp"

namespace quendrafel {

GameState gameState;
Craft craft1 = newCraft(craftImage);
Craft craft2 = newCraft(markedCraftImage);

}  // namespace quendrafel
