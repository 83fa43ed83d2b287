// What the game flow calls of play: one level, frame by frame, until its last
// flag is taken.
#pragma once

namespace quendrafel {

void runLevel();

}  // namespace quendrafel
