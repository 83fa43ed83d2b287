// The game's command line. The game itself takes none; these options choose
// where it plays, what the program says about itself, whether every key of a
// frame counts, and whether the game is recorded or replayed as a demo. Each
// option is one row of the table in options.cpp and one field here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendrafel::launch {

struct LaunchOptions {
    // The folder to play in; empty for the current one.
    std::string folder;
    // Play the shipped campaign from the player's own copy of it.
    bool campaign = false;
    // Every key of a frame counts (play/play.hpp's bothPlayersAtOnce).
    bool bothPlayers = false;
    // Settings for this run, over the settings file's: --fullscreen, and
    // --scaling and --setting as name and value, in the command line's order.
    bool fullscreen = false;
    std::vector<std::pair<std::string, std::string>> settings;
    bool help = false;
    bool version = false;
    // Demos: write the game to `record` when it ends, or play `replay` back
    // (without the waits when `fast`). `force` overwrites `record`, or
    // replays a demo whose files differ from the folder's.
    std::string record;
    std::string replay;
    bool fast = false;
    bool force = false;
    // Online play: open a room (host), or join or watch the room `join` or
    // `watch`, on the game server `server` (empty: serverAddress's choice).
    // `oneKey` keeps the one-key-a-frame rule that online play otherwise
    // leaves for the both-players one.
    bool host = false;
    std::string join;
    std::string watch;
    std::string server;
    bool oneKey = false;
    // Play set `gallery` of the gallery on the game server, from the
    // player's own copy of it.
    std::string gallery;
    bool online() const { return host || !join.empty() || !watch.empty(); }
};

// What the command line asked for, or what is wrong with it.
struct ParsedCommandLine {
    LaunchOptions options;
    std::string error;  // empty when the line is good
};

// `args` without the program name.
ParsedCommandLine parseCommandLine(std::span<const std::string_view> args);

// The game server online play and the gallery use: --server, else
// $QUENDRAFEL_SERVER, else the build's default.
std::string serverAddress(const LaunchOptions& options);

// The text of --help: usage, every option, the keys and the files.
std::string helpText();
std::string versionText();

// Exit status for a command line the program cannot follow.
inline constexpr int kUsageStatus = 2;

}  // namespace quendrafel::launch
