// The game's command line. The game itself takes none; these options choose
// where it plays, what the program says about itself, and whether every key
// of a frame counts. Each option is one row of the table in options.cpp and
// one field here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quendrafel::launch {

struct LaunchOptions {
    // The folder to play in; empty for the current one.
    std::string folder;
    // Play the shipped campaign from the player's own copy of it.
    bool campaign = false;
    // Every key of a frame counts (play/play.hpp's bothPlayersAtOnce).
    bool bothPlayers = false;
    bool help = false;
    bool version = false;
};

// What the command line asked for, or what is wrong with it.
struct ParsedCommandLine {
    LaunchOptions options;
    std::string error;  // empty when the line is good
};

// `args` without the program name.
ParsedCommandLine parseCommandLine(std::span<const std::string_view> args);

// The text of --help: usage, every option, the keys and the files.
std::string helpText();
std::string versionText();

// Exit status for a command line the program cannot follow.
inline constexpr int kUsageStatus = 2;

}  // namespace quendrafel::launch
