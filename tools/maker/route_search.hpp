// Finding a way through a level for player 1 alone, one key a frame. The
// state of a flight between two events is small (the centre within the
// limits and one of five velocities, about a million states), so each leg is
// a breadth-first search by frames. A stone flown into costs a life, sends
// the craft back to the start at rest and is gone: a tour may open a wall so.
#pragma once

#include <cstddef>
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
    std::vector<Key> keys;          // keys[t - 1] is pressed in frame t, one for each frame
    std::vector<FlagTaken> taken;   // in the order the tour takes them
    std::vector<CellEvent> stones;  // the stones it flies into, in that order
    int frames = 0;                 // the frame that takes the last flag
    bool complete = false;          // every flag taken before the countdown ran out
};

// The states that one level's search may visit, over all its legs and
// orders: the campaign's levels visit at most 0.8 million, levels walled in
// by stones 5 to 15 million. A level that needs more than this (about
// 1.5 s) is "not decided" rather than a wait without end.
inline constexpr std::size_t kStateBudget = 20'000'000;

struct TourSearch {
    Tour tour;  // the tour, or the best attempt (most flags) when there is none
    // Flags that no flight reaches even through stones: walled in for certain.
    std::vector<Place> noRoute;
    // Stones that any tour must fly into at least (leastStones): a proof,
    // unlike the stones of the tour found.
    int fewestStones = 0;
    bool outOfBudget = false;  // the search stopped at its budget: it proves nothing
    std::size_t states = 0;    // states visited
};

// The distinct stones that any tour must fly into at least, however it
// flies. The last flight to a flag leaves the start at rest after the last
// stone before it and touches no stone, so every stone on its cells was
// flown into before, one life each; its cells are a walk from the start, a
// step to any of the eight neighbours (a frame moves the centre less than a
// cell, and its cells never leave the level's). Two bounds follow:
// - walkStones: for each flag, the fewest stone cells on such a walk (the
//   cheapest walk need never come back to a cell, so it counts each stone
//   once); the most over the flags.
// - pocketStones: a flag's pocket (the cells 8-connected to it without a
//   stone) away from the start's is entered from one of the stones around
//   it, so each pocket costs one of its stones; pockets whose stones are
//   all different cost one each: the count of such pockets.
// leastStones is the larger.
int walkStones(const Level& level);
int pocketStones(const Level& level);
int leastStones(const Level& level);

// The tour that flies into the fewest stones (ties: the shortest found) and
// takes every flag before the countdown runs out. Needs a start cell.
//
// Without stones, each leg goes to the flag that can be reached first;
// landing pads are used when the countdown would otherwise run out. When
// that greedy order fails, a second order prefers the legs that leave the
// most countdown. Then tours through stones, each a list of openings (the
// stones to fly into, one after another from the start, and the flag they
// open), flown in three orders (each opened flag at once, the open flags
// first, every stone first):
// - walls: for each walled flag, nearest first, the stones of the flight
//   from the start that crosses the fewest;
// - gates: where one stone opens a flag's pocket, a stone by which the
//   craft can also leave it again (a gate on the wrong side traps it);
// - shortcuts: for the flags the stone-free tour did not take, the fastest
//   flight through at most one, two or three stones (as many as player 1
//   can spare), for a countdown that the way around defeats.
// Of the complete tours, the one that player 1 survives, through the fewest
// stones and then the shortest, counts; the search stops at one through as
// few stones as leastStones. When player 1, starting with `purse`, has too
// few lives for its stones, the tour takes the points that make them up
// first, the nearest first. Finding no tour is therefore evidence, not
// proof, that none exists: only `noRoute` and `fewestStones` prove anything.
TourSearch searchTour(const Level& level, const Purse& purse = {}, std::size_t state_budget = kStateBudget);

}  // namespace quendrafel::maker
