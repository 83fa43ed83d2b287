// The game-wide records that every layer above the services shares: the
// numbers of the run and the two craft. One home, so that play/ and the game
// flow meet here instead of including each other.
//
// Every game quantity (positions, velocities, counts, lives, cell values, loop
// counters) is a float holding a whole number, because the game's own
// arithmetic was single precision throughout and what it shows follows from
// that: a service that needs an integer rounds the float (ties to even), the
// status line writes the float's text form, and a cell is found by rounding
// a float position down. Keeping them floats keeps each of those steps exact.
#pragma once

#include "services/screen.hpp"

namespace quendrafel {

// Each player's lives at the start of a game.
inline constexpr float kStartingLives = 3;

struct GameState {
    float level = 0;
    float levelCount = 0;
    float points1 = 0;
    float points2 = 0;
    float lives1 = kStartingLives;
    float lives2 = kStartingLives;
    float bonusCount1 = 0;
    float bonusCount2 = 0;
    float countdown = 0;
};

extern GameState gameState;

// The countdown every level starts with, in frames.
inline constexpr float kLevelCountdown = 3000;

struct Craft {
    float x = 0;  // centre, in screen pixels
    float y = 0;
    float dx = 0;  // pixels a frame
    float dy = 0;
    Image background;  // the 21 x 21 pixels under the craft while it is drawn
    const Image* sprite = nullptr;
};

// A craft at rest at (0, 0), as at the start of the program.
inline Craft newCraft(const Image& sprite) {
    Craft craft;
    craft.sprite = &sprite;
    return craft;
}

extern Craft craft1;  // player 1, arrow keys
extern Craft craft2;  // player 2, letter keys

}  // namespace quendrafel
