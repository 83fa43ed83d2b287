// From the command line to the game: what main does before runGame, and the
// words it adds after the game's own report.
#pragma once

#include <optional>
#include <string>

#include "launch/options.hpp"
#include "services/program_end.hpp"

namespace quendrafel::launch {

struct LaunchPlan {
    LaunchOptions options;
    // Set when the program ends here without playing: --help, --version, or
    // a command line or folder it cannot follow (the reason is on stderr).
    std::optional<int> exitStatus;
};

// Follows the command line: prints what was asked for, or makes the folder
// to play in the current directory.
LaunchPlan prepareToPlay(int argc, const char* const* argv);

// A line for the terminal after the game's error report, or "" for none:
// where the shipped levels are when the game found no level list.
std::string reportHint(const LaunchOptions& options, const ProgramEnd& end);

}  // namespace quendrafel::launch
