// Start-up, the order of levels and the screens between and after them.
#pragma once

namespace quendrafel {

// Plays the whole game; ends only through endProgram or fatalError.
[[noreturn]] void runGame();
void showIntermission();

// Every global as the program starts, so that one process can play (or draw)
// a game more than once: tests, benchmarks and the maker's tool do.
void resetToProgramStart();
[[noreturn]] void showVictory();

}  // namespace quendrafel
