// The maker's own inputs and outputs: whole files, "-" for the standard
// input or output, and every failure told with the system's reason.
#pragma once

#include <string>
#include <string_view>

#include "tools/maker/game_folder.hpp"  // sameFile

namespace quendrafel::maker {

struct Input {
    std::string bytes;
    std::string error;  // "cannot read X: permission denied"; empty when read
};

Input readInput(const std::string& path);

// "" once written, else "cannot write X: no space left on device". A file is
// replaced whole or not at all (see storage/atomic_write.hpp).
std::string writeOutput(const std::string& path, std::string_view bytes);

// Whether the game, looking up one name in one folder, could find either
// file: both in one folder and their names alike but for the case of a to z.
bool sameGameName(const std::string& a, const std::string& b);

}  // namespace quendrafel::maker
