// A level list written for the game to read back name for name: the names
// a list can hold, and the list's text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrafel::maker {

// Why the game would not read `name` back as this one level's own file, or
// "" when it would: empty, too long, holding what the list reader takes for
// the end of a name, a name the game refuses to open, or one that no saved
// folder can carry (a part over 255 bytes, a "." or ".." part, a trailing
// separator). `others` are the names of the folder's other files (the
// list's other levels, and the like); a file is looked up without regard to
// case, so a name they already hold would make two files one.
std::string levelNameProblem(std::string_view name, const std::vector<std::string>& others);

// The most characters of a name that the intermission screen shows on one line.
constexpr std::size_t kLongestShownName = 80;

// What a name the game takes costs the maker, or "": one over 80 characters
// wraps over the intermission screen.
std::string levelNameWarning(std::string_view name);

// LEV.INI's text: every name on a line of its own, ended by carriage return
// and line feed as on DOS.
std::string levelListBytes(const std::vector<std::string>& names);

}  // namespace quendrafel::maker
