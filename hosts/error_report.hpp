// Where the program's last words go once the window is gone: the fatal error
// line, or why the window could not open.
#pragma once

#include <string>

namespace quendrafel {

// Writes `line` and a line break to standard error. On Windows, where the
// game runs without a console, it also shows the line in a message box and
// returns once the player has closed it.
void reportToPlayer(const std::string& line);

}  // namespace quendrafel
