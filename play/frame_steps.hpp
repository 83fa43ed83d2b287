// The steps of a frame after the craft are erased, in the order runLevel
// calls them, and the flag that ends a level.
#pragma once

#include <string>

namespace quendrafel {

extern float levelDone;

// The clock wait of every frame (two ticks).
inline constexpr float kFrameDelaySeconds = 0.1F;

// A craft's velocity, in pixels a frame.
struct Velocity {
    float dx = 0;
    float dy = 0;
};

// What readControls sets for each steering key, for either player.
inline constexpr Velocity kRightVelocity{3, 1};
inline constexpr Velocity kLeftVelocity{-3, 1};
inline constexpr Velocity kUpVelocity{0, -4};
inline constexpr Velocity kDownVelocity{0, 3};

// What a landing pad sets the countdown to, and the points that earn an
// extra life (applyCellEffects).
inline constexpr float kLandingPadCountdown = 600;
inline constexpr float kPointsPerExtraLife = 25;

// The defeat test that opens applyCellEffects, before the cell acts: no
// life left, or the countdown run out in this frame. The maker's tool flies
// its tours by the same test.
template <typename Number>
constexpr bool isDefeat(Number lives, Number countdown) {
    return lives == 0 || countdown == 0;
}

// Where checkBoundsAndCompletion keeps a craft's centre, both ends included:
// the saved 21 x 21 background stays on the screen and the craft below the
// status line.
inline constexpr float kLeftmostX = 31;
inline constexpr float kRightmostX = 609;
inline constexpr float kTopmostY = 32;
inline constexpr float kLowestY = 368;

void readControls();
// What readControls does with the key it took: Escape, the pause, steering.
void actOnKey(const std::string& keyText);
// Both players at once: every waiting key, in order (see bothPlayersAtOnce).
void readEveryKey();
void applyCellEffects(int player);
void blankCell(float column, float row);
void checkBoundsAndCompletion();

}  // namespace quendrafel
