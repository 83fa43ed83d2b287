// The game-wide numbers, one record for the whole run.
#pragma once

namespace quendrafel {

struct GameState {
    float level = 0;
    float levelCount = 0;
    float points1 = 0;
    float points2 = 0;
    float lives1 = 3;
    float lives2 = 3;
    float bonusCount1 = 0;
    float bonusCount2 = 0;
    float countdown = 0;
};

extern GameState gameState;

}  // namespace quendrafel
