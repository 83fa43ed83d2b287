// Finding a way through a level for player 1 alone, one key a frame, never
// touching a stone. The state of a flight between two flags is small (the
// centre within the limits and one of five velocities, about a million
// states), so each leg is a breadth-first search by frames.
#pragma once

#include <vector>

#include "tools/maker/flight.hpp"
#include "tools/maker/level_map.hpp"

namespace quendrafel::maker {

// The flags that no flight from the start can touch without touching a
// stone, whatever the countdown: walled in. Needs a start cell.
std::vector<Place> unreachableFlags(const Level& level);

struct FlagTaken {
    Place flag;
    int frame;
};

struct Tour {
    std::vector<Key> keys;         // keys[t - 1] is pressed in frame t, one for each frame
    std::vector<FlagTaken> taken;  // in the order the tour takes them
    int frames = 0;                // the frame that takes the last flag
    bool complete = false;         // every flag taken before the countdown ran out
};

// A tour that takes every flag before the countdown runs out, or the best
// attempt found (most flags) when the search finds none. Needs a start cell.
//
// Each leg goes to the flag that can be reached first; landing pads are used
// when the countdown would otherwise run out. When that greedy order fails,
// a second order prefers the legs that leave the most countdown. Finding no
// tour is therefore strong evidence, not proof, that none exists.
Tour findTour(const Level& level);

}  // namespace quendrafel::maker
