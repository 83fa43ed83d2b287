// Where the program's words go: --help and the like at the start, and its
// last words once the window is gone (the fatal error line, or why the window
// could not open).
#pragma once

#include <string>

namespace quendrafel {

// Called first in main: on Windows, where the game runs without a console of
// its own, standard output and error then reach the console the program was
// started from (unless they were redirected). Nothing elsewhere.
void useStartingConsole();

// Writes `line` and a line break to standard error. On Windows, where the
// game runs without a console, it also shows the line in a message box and
// returns once the player has closed it.
void reportToPlayer(const std::string& line);

}  // namespace quendrafel
