// What the game flow calls of play: one level, frame by frame, until its last
// flag is taken.
#pragma once

namespace quendrafel {

void runLevel();

// Off, as the original: a frame acts on at most one key for both players and
// throws away the first key it finds. On: no key is thrown away, and the
// keyboard step acts on every key waiting, in order, so that both players'
// presses in one frame count (each player's last direction key wins).
extern bool bothPlayersAtOnce;

}  // namespace quendrafel
