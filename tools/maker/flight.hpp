// How a craft flies through a level, frame by frame, as the game plays it:
// the move by last frame's velocity, the countdown, the key, the cell under
// the centre, then the clamp. `check` proves its tours with this.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "play/frame_steps.hpp"
#include "services/pc_keys.hpp"
#include "state/game_state.hpp"
#include "state/playfield.hpp"
#include "tools/maker/level_map.hpp"

namespace quendrafel::maker {

// One key a frame for player 1 (the arrows); kNone keeps the velocity.
enum class Key : std::uint8_t { kNone, kRight, kLeft, kUp, kDown };

// The game's numbers are floats holding whole numbers; the search counts in
// ints. Every one of them comes from the game's own headers.
struct Velocity {
    int dx;
    int dy;
};

constexpr Velocity wholeVelocity(quendrafel::Velocity velocity) {
    return {static_cast<int>(velocity.dx), static_cast<int>(velocity.dy)};
}

// What the key sets, in the order of Key; at rest (0, 0) only at the start
// and after a stone.
inline constexpr std::array<Velocity, 5> kVelocities{{{0, 0},
                                                      wholeVelocity(kRightVelocity),
                                                      wholeVelocity(kLeftVelocity),
                                                      wholeVelocity(kUpVelocity),
                                                      wholeVelocity(kDownVelocity)}};
inline Velocity velocityOf(Key key) { return kVelocities[static_cast<std::size_t>(key)]; }
const char* keyName(Key key);
// The arrow that the game reads as `key`; kNone is no key at all.
KeyPress keyPressOf(Key key);

inline constexpr int kStartCountdown = static_cast<int>(kLevelCountdown);
inline constexpr int kPadCountdown = static_cast<int>(kLandingPadCountdown);
inline constexpr int kPointsPerLife = static_cast<int>(kPointsPerExtraLife);
// The limits of a craft's centre at the end of a frame.
inline constexpr int kLeftmostX = static_cast<int>(quendrafel::kLeftmostX);
inline constexpr int kRightmostX = static_cast<int>(quendrafel::kRightmostX);
inline constexpr int kTopmostY = static_cast<int>(quendrafel::kTopmostY);
inline constexpr int kLowestY = static_cast<int>(quendrafel::kLowestY);

// The column (or row) of the cell under a pixel coordinate, rounding down.
inline int cellOf(int x) { return x >= 0 ? x / kCellSize : -((-x + kCellSize - 1) / kCellSize); }

struct Place {
    int column;
    int row;
    bool operator==(const Place&) const = default;
};

// The level's start cells in the game's reading order; the last one counts.
std::vector<Place> startCells(const Level& level);
int flagCount(const Level& level);

// Player 1 as a frame leaves it: after the clamp, or where the level ended
// or the game was lost.
struct FrameState {
    int frame = 0;
    int x = 0;
    int y = 0;
    int countdown = 0;
    int flagsLeft = 0;
    int lives = 0;
    int points = 0;
};

// Player 1's numbers as a level begins: they carry over from level to level.
struct Purse {
    int lives = static_cast<int>(kStartingLives);
    int points = 0;
    int bonus = 0;  // points since the last extra life
};

// A cell that a flight acted on, and the frame in which it did.
struct CellEvent {
    Place cell;
    int frame;
};

// A game with player 1 steering by `keys` (keys[t - 1] in frame t) and
// player 2 left at the start.
struct SoloPlay {
    enum class End { kCompleted, kLost, kKeysUsedUp, kNoStart };
    End end = End::kKeysUsedUp;
    int frames = 0;  // frames played
    int flagsTaken = 0;
    int lowestCountdown = kStartCountdown;  // as the cell step sees it
    int stonesHit = 0;
    int padsTouched = 0;            // frames that began on a pad
    int lowestLives = 0;            // after any stone, or at the start
    Purse purse;                    // as the last frame played left it
    std::vector<CellEvent> flags;   // in the order they were taken
    std::vector<CellEvent> stones;  // in the order they were flown into
    FrameState last;                // after the last frame played
};

SoloPlay playSolo(const Level& level, const std::vector<Key>& keys,
                  const std::function<void(const FrameState&)>& each_frame = {}, const Purse& purse = {});

}  // namespace quendrafel::maker
