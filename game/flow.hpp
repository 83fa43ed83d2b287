// Start-up, the order of levels and the screens between and after them.
#pragma once

namespace quendrafel {

// Plays the whole game; ends only through endProgram or fatalError.
[[noreturn]] void runGame();
void showIntermission();
[[noreturn]] void showVictory();

}  // namespace quendrafel
