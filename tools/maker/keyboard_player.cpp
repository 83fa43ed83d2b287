/*
 * Turns the host's waits into key presses: sleepUntil and waitForInput raise flags or move the
 * clock forward, and the next collectKeys lowers those flags and hands over the keys.
 */
#include "tools/maker/keyboard_player.hpp"

#include <algorithm>

#include "state/game_state.hpp"

namespace quendrafel::maker {

void KeyboardPlayer::collectKeys(KeySink& sink) {
    if (keyWanted_) {
        keyWanted_ = false;
        sink.acceptKey(characterKey('\r'));
    }
    // The first read after a frame's delay is the frame's keyboard step.
    if (!sleptSinceRead_) {
        return;
    }
    sleptSinceRead_ = false;
    const int level = static_cast<int>(gameState.level);
    if (level != level_) {
        level_ = level;
        frame_ = 0;
    }
    ++frame_;
    for (const KeyPress key : frameKeys(level_, frame_)) {
        sink.acceptKey(key);
    }
}

void KeyboardPlayer::sleepUntil(std::uint64_t deadline_us) {
    sleptSinceRead_ = true;
    clock_us_ = std::max(clock_us_, deadline_us);
}

void KeyboardPlayer::waitForInput(std::uint64_t deadline_us) {
    if (deadline_us == UINT64_MAX) {
        keyWanted_ = true;
        return;
    }
    clock_us_ = std::max(clock_us_, deadline_us);
    // With pauseWaits_ at 0 the first wait is already enough, since the count goes to 1 before the
    // test. Resetting it lets the next pause count afresh.
    if (++pauseWaitsPassed_ >= pauseWaits_) {
        pauseWaitsPassed_ = 0;
        keyWanted_ = true;
    }
}

}  // namespace quendrafel::maker
