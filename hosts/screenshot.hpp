// F12's picture of the window: the game's screen as a PNG at the window's
// whole scale, in the player's pictures folder, named by date and time.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace quendrafel {

// Where pictures go: $XDG_PICTURES_DIR, else the pictures folder that
// user-dirs.dirs (in $XDG_CONFIG_HOME, default ~/.config) names, else
// ~/Pictures; with a Quendrafel folder inside. Arguments are the variables'
// values (nullptr when unset); empty when no absolute place follows.
std::filesystem::path screenshotFolder(const char* xdg_pictures_dir, const char* xdg_config_home, const char* home);

// Where pictures go on this system: the folder above from the environment,
// or on Windows the user's Pictures known folder with a Quendrafel folder
// inside. Empty when there is none.
std::filesystem::path picturesFolder();

struct SavedScreenshot {
    std::filesystem::path file;  // empty when nothing was saved
    std::string error;
};

// Saves `pixels` (640 x 480, row by row, 0 black and anything else white),
// each as a `scale` x `scale` square, as a new file in `folder` (made if
// missing) named quendrafel-YYYY-MM-DD-HHMMSS.png for the local time `when`,
// with -2, -3, ... added when that name is taken. Never overwrites a file.
SavedScreenshot saveScreenshot(const std::filesystem::path& folder, const std::vector<std::uint32_t>& pixels, int scale,
                               std::time_t when);

}  // namespace quendrafel
