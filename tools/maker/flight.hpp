// How a craft flies through a level, frame by frame, as the game plays it:
// the move by last frame's velocity, the countdown, the key, the cell under
// the centre, then the clamp. `check` proves its tours with this.
#pragma once

#include <algorithm>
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

struct Place {
    int column;
    int row;
    bool operator==(const Place&) const = default;
};

// The column (or row) of the cell under a pixel coordinate, rounding down.
inline int cellOf(int x) { return x >= 0 ? x / kCellSize : -((-x + kCellSize - 1) / kCellSize); }

// The cells of one kind in the game's reading order (column by column);
// of the start cells the last one counts.
std::vector<Place> cellsOf(const Level& level, int kind);
inline std::vector<Place> startCells(const Level& level) { return cellsOf(level, kStart); }
inline int flagCount(const Level& level) { return cellCount(level, kFlag); }

// Player 1's craft between two frames: the centre where the clamp left it,
// the velocity (an index into kVelocities) and the countdown.
struct CraftAt {
    int x;
    int y;
    int v;
    int countdown;
};

// One frame of player 1's craft up to what its cell does, by the game's own
// order: the move by last frame's velocity, the countdown's fall, the key,
// the defeat test, then a landing pad. What a stone, flag or point does, and
// the clamp, are the caller's: the flight keeps lives and points, the search
// only what a leg needs.
struct FrameStep {
    int x;  // the centre after the move, before any clamp
    int y;
    int v;          // after the key
    int countdown;  // after the fall and the cell (a pad sets it)
    int cell;       // what lay under the centre when the cell step looked
    bool lost;      // the defeat test ended the game before the cell acted
    Place place() const { return {cellOf(x), cellOf(y)}; }
};

template <typename CellAt>
[[gnu::always_inline]] inline FrameStep stepFrame(const CraftAt& from, Key key, int lives, const CellAt& cell_at) {
    const Velocity velocity = kVelocities[static_cast<std::size_t>(from.v)];
    FrameStep step{from.x + velocity.dx,
                   from.y + velocity.dy,
                   key == Key::kNone ? from.v : static_cast<int>(key),
                   from.countdown - 1,
                   kEmpty,
                   false};
    step.cell = cell_at(step.x, step.y);
    step.lost = isDefeat(lives, step.countdown);
    if (!step.lost && step.cell == kPad) {
        step.countdown = kPadCountdown;
    }
    return step;
}

// The clamp at the end of a frame that does not complete the level.
inline int clampedX(int x) { return std::clamp(x, kLeftmostX, kRightmostX); }
inline int clampedY(int y) { return std::clamp(y, kTopmostY, kLowestY); }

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

// The most lives that player 1 could have to spend on a level: those held,
// and one for every 25 of the points held and on the level.
int mostLives(const Level& level, const Purse& purse);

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
