// From the command line to the game: what main does before runGame, and the
// words it adds after the game's own report.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "hosts/settings.hpp"
#include "launch/gallery.hpp"
#include "launch/options.hpp"
#include "services/program_end.hpp"

namespace quendrafel::launch {

struct LaunchPlan {
    LaunchOptions options;
    // The settings file's, with the command line's over them.
    Settings settings;
    // Set when the program ends here without playing: --help, --version, or
    // a command line or folder it cannot follow (the reason is on stderr).
    std::optional<int> exitStatus;
};

// Follows the command line: prints what was asked for, or makes the folder
// to play in the current directory. `fetch` downloads a set of the gallery
// (empty in a build that cannot reach a server).
LaunchPlan prepareToPlay(int argc, const char* const* argv, const GalleryFetch& fetch = {});

// The settings of `file` (none: the defaults) with the command line's over
// them. What of the file was ignored, and why, goes to `warn` a line each;
// an option that cannot go with the file's settings is `error` (a usage
// error). The file is only ever read.
Settings chooseSettings(const std::filesystem::path& file, const LaunchOptions& options,
                        const std::function<void(const std::string&)>& warn, std::string& error);

// A line for the terminal after the game's error report, or "" for none:
// where the shipped levels are when the game found no level list.
std::string reportHint(const LaunchOptions& options, const ProgramEnd& end);

}  // namespace quendrafel::launch
