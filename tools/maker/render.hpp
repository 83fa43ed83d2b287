// Pictures of levels drawn by the game's own code, with a maker's sprites.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/maker/png_writer.hpp"
#include "tools/maker/sprite_map.hpp"

namespace quendrafel::maker {

struct RenderRequest {
    std::filesystem::path level;
    std::filesystem::path spriteFolder;  // looked up without regard to case
    bool firstFrame = false;             // as the first frame of play shows it: status line and craft
    bool crop = false;                   // only the level area, x 20..619 and y 20..379
};

struct Rendering {
    Bitmap picture;                     // empty when `error` says why
    std::vector<std::string> warnings;  // e.g. a sprite file missing from the folder
    bool spriteMissing = false;         // one of the warnings is a missing sprite file
    std::string error;
};

// Builds the level as the game does at its start, in a scratch folder, so
// that nothing is created next to the maker's files.
Rendering renderLevel(const RenderRequest& request);

}  // namespace quendrafel::maker
