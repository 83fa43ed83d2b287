/*
 * Turns the words of the command line into a LaunchOptions value, or into one message saying what
 * is wrong with them. A table pairs an option's name with either a flag to raise or a function
 * that stores and checks a value; parseCommandLine looks words up in it, then tests the
 * combination as a whole, and helpText prints the same rows. Parsing stops at the first problem
 * with the options read so far left in the result, so a caller must look at the error first. The
 * server's address is settled later, by serverAddress, which can fall back on the environment.
 */
#include "launch/options.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "hosts/settings.hpp"
#include "version.hpp"

namespace quendrafel::launch {

namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }
// A room's code: letters and digits, as the server makes them.
std::string roomCodeProblem(std::string_view code) {
    // A code of 16 characters still passes, one of 17 does not.
    constexpr std::size_t kLongestCode = 16;
    // The ranges are spelled out because std::isalnum depends on the locale and is undefined for a
    // negative char, which a byte outside ASCII can be.
    const bool plain = std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    // The test for an empty code is needed: all_of is true when there is nothing to look at.
    if (code.empty() || code.size() > kLongestCode || !plain) {
        return "a room's code is letters and digits, as the host was told it";
    }
    return "";
}

// A set's number, as the gallery gives it.
bool isSetNumber(std::string_view id) {
    // Eighteen digits reach 999999999999999999 at most, which still fits a signed 64-bit integer.
    constexpr std::size_t kLongestNumber = 18;
    // The empty test must come before id[0]. A leading zero is refused, so 7 cannot also be
    // written 007, and 0 alone is no number either.
    return !id.empty() && id.size() <= kLongestNumber && id[0] != '0' &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A row has either a flag and no valueName, or a valueName and an apply function. The parser goes
// by valueName to decide whether to read a value, but by flag to decide whether to call apply, so
// a row with neither flag nor apply would call a null pointer.
struct OptionRow {
    std::string_view name;
    // What follows the option ("--record FILE"); empty for an option that
    // takes no value.
    std::string_view valueName;
    std::string_view help;
    // An option without a value turns its flag on; one with a value is
    // applied: that sets its field and returns what is wrong with the
    // value, or "".
    bool LaunchOptions::*flag = nullptr;
    // A plain function pointer, so the table's lambdas cannot capture anything. They store the
    // value before they judge it: after a problem the field still holds the bad value.
    std::string (*apply)(LaunchOptions& options, std::string_view value) = nullptr;
};

// Every option the game takes. --help lists them in this order.
const std::array kOptionTable{
    OptionRow{"--campaign", "", "play the shipped campaign, from your own copy of it", &LaunchOptions::campaign},
    OptionRow{"--gallery", "ID", "play set ID of the game server's gallery, from your copy of it", nullptr,
              [](LaunchOptions& options, std::string_view value) {
                  options.gallery = std::string(value);
                  return isSetNumber(value)
                             ? std::string()
                             : "a gallery set is named by its number, as the gallery shows it, not " + quoted(value);
              }},
    OptionRow{"--record", "FILE", "write the game to FILE as a demo when it ends (--force: over an old FILE)", nullptr,
              [](LaunchOptions& options, std::string_view value) {
                  // An empty name has to be refused: an empty record field means that no demo was
                  // asked for, so "--record=" would otherwise be dropped without a word.
                  options.record = std::string(value);
                  return value.empty() ? std::string("the demo file's name is empty") : std::string();
              }},
    OptionRow{"--replay", "FILE", "play the demo FILE back; Escape stops it", nullptr,
              [](LaunchOptions& options, std::string_view value) {
                  options.replay = std::string(value);
                  return value.empty() ? std::string("the demo file's name is empty") : std::string();
              }},
    OptionRow{"--fast", "", "replay without waiting", &LaunchOptions::fast},
    OptionRow{"--force", "", "overwrite the --record FILE, or replay a demo of other files", &LaunchOptions::force},
    OptionRow{"--both-players", "", "every key pressed in a frame counts, so both players can press at once",
              &LaunchOptions::bothPlayers},
    OptionRow{"--fullscreen", "", "start filling the screen (Alt+Enter switches)", &LaunchOptions::fullscreen},
    OptionRow{"--scaling", "MODE", "whole (the largest whole scale) or fit (the largest 4:3 size that fits)", nullptr,
              [](LaunchOptions& options, std::string_view value) {
                  // Kept in the same list as the --setting values, so the order of the two kinds
                  // on the command line survives.
                  options.settings.emplace_back("scaling", std::string(value));
                  return settingValueProblem("scaling", value);
              }},
    OptionRow{"--setting", "SETTING", "NAME=VALUE: a setting of the settings file, for this run only", nullptr,
              [](LaunchOptions& options, std::string_view value) {
                  // Only the first equals sign splits: "a=b=c" is the setting a with the value
                  // "b=c". Written as "--setting=scaling=fit", the parser has already cut at its
                  // own first sign and "scaling=fit" arrives here.
                  const auto equals = value.find('=');
                  if (equals == std::string_view::npos) {
                      return "--setting takes NAME=VALUE, not " + quoted(value);
                  }
                  options.settings.emplace_back(std::string(value.substr(0, equals)),
                                                std::string(value.substr(equals + 1)));
                  return settingValueProblem(value.substr(0, equals), value.substr(equals + 1));
              }},
    OptionRow{"--host", "", "play online: open a room on the game server for a friend to join", &LaunchOptions::host},
    OptionRow{"--join", "CODE", "play online in a friend's room CODE, with the host's levels", nullptr,
              [](LaunchOptions& options, std::string_view value) {
                  // LaunchOptions::online() takes a join or watch that is not empty as a wish to
                  // play online; roomCodeProblem refuses an empty code, so that reading holds.
                  options.join = std::string(value);
                  return roomCodeProblem(value);
              }},
    OptionRow{"--watch", "CODE", "follow the online game in room CODE", nullptr,
              [](LaunchOptions& options, std::string_view value) {
                  options.watch = std::string(value);
                  return roomCodeProblem(value);
              }},
    OptionRow{"--server", "URL", "the game server for --host, --join, --watch and --gallery", nullptr,
              [](LaunchOptions& options, std::string_view value) {
                  options.server = std::string(value);
                  return value.empty() ? std::string("the server's address is empty") : std::string();
              }},
    OptionRow{"--one-key", "", "with --host: one key a frame for both players, as at one keyboard",
              &LaunchOptions::oneKey},
    OptionRow{"--help", "", "show this text and end", &LaunchOptions::help},
    OptionRow{"--version", "", "show the version and end", &LaunchOptions::version},
};

// Names must match exactly, in case and in full; there are no short forms. The pointer leads into
// the constant table and stays good for the whole run. Null means that there is no such option.
const OptionRow* findOption(std::string_view name) {
    for (const auto& row : kOptionTable) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

// Works in two steps: the loop takes the words one by one, and the checks between options wait
// until the end, because options may come in any order. --help and --version are flags like the
// others here and do not cut the parse short, so a mistake beside them is still reported.
ParsedCommandLine parseCommandLine(std::span<const std::string_view> args) {
    ParsedCommandLine parsed;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Only the first "--" is swallowed. After it each word is a folder name, so "-- -levels"
        // plays in the folder "-levels".
        if (!options_ended && arg == "--") {
            options_ended = true;
            continue;
        }
        // The empty test guards arg[0]. A lone "-" counts as a folder name, not as an option.
        if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
            // In LaunchOptions an empty folder means the current one, so an empty word, say from
            // an unset variable in a script, would silently play there.
            if (arg.empty()) {
                parsed.error = "the folder name is empty";
                return parsed;
            }
            // A folder that is not empty doubles as the sign that one was already given.
            if (!parsed.options.folder.empty()) {
                parsed.error = "one folder only: " + quoted(parsed.options.folder) + " and " + quoted(arg);
                return parsed;
            }
            parsed.options.folder = std::string(arg);
            continue;
        }
        // --name=value or --name value
        const auto equals = arg.find('=');
        // Without an equals sign the position is npos and substr gives the whole word.
        // "--record=a=b" gives the name "--record" and, further down, the value "a=b".
        const std::string_view name = arg.substr(0, equals);
        const OptionRow* row = findOption(name);
        if (row == nullptr) {
            parsed.error = "unknown option " + quoted(name);
            return parsed;
        }
        std::string_view value;
        if (row->valueName.empty()) {
            // The sign alone is enough to refuse: "--fast=" fails too, though nothing follows it.
            if (equals != std::string_view::npos) {
                parsed.error = "the option " + quoted(name) + " takes no value";
                return parsed;
            }
        } else if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next word is the value whatever it looks like: "--record --fast" records to a
            // file named "--fast". Moving i on keeps the loop from reading that word again.
            value = args[++i];
        } else {
            parsed.error = "the option " + quoted(name) + " needs a " + std::string(row->valueName);
            return parsed;
        }
        // Repeating a flag changes nothing. With a repeated value option the last one stays,
        // except --scaling and --setting, which add to a list.
        if (row->flag != nullptr) {
            parsed.options.*(row->flag) = true;
        } else if (std::string problem = row->apply(parsed.options, value); !problem.empty()) {
            parsed.error = std::move(problem);
            return parsed;
        }
    }
    // The chain reports only the first clash it meets, and later branches lean on earlier ones
    // having failed. A new rule has to be placed with that in mind.
    const LaunchOptions& options = parsed.options;
    // Each source counts as 0 or 1: "levels --campaign" makes 1 + 1 + 0 = 2 and is refused, while
    // 0 means the current folder.
    if (int(options.campaign) + int(!options.folder.empty()) + int(!options.gallery.empty()) > 1) {
        // With no gallery given, the two that clash can only be the folder and --campaign, so the
        // shorter message fits.
        parsed.error = options.gallery.empty() ? "give a folder or --campaign, not both"
                                               : "give a folder, --campaign or --gallery: one of them";
    } else if (!options.record.empty() && !options.replay.empty()) {
        parsed.error = "--record or --replay, not both";
    } else if (options.fast && options.replay.empty()) {
        parsed.error = "--fast is for --replay";
    } else if (options.force && options.record.empty() && options.replay.empty()) {
        parsed.error = "--force is for --record or --replay";
    } else if (options.bothPlayers && !options.replay.empty()) {
        parsed.error = "a replay plays by its demo's rules: --both-players is for playing and --record";
    } else if (int(options.host) + int(!options.join.empty()) + int(!options.watch.empty()) > 1) {
        // Past this check at most one of the three is set, so "online but not host" below means a
        // player who joins or watches.
        parsed.error = "--host, --join or --watch: one of them";
    } else if (!options.server.empty() && !options.online() && options.gallery.empty()) {
        parsed.error = "--server is for --host, --join, --watch and --gallery";
    } else if (options.online() && !options.replay.empty()) {
        parsed.error = "--replay plays a demo here: not with --host, --join or --watch";
    } else if (!options.host && options.online() &&
               (options.campaign || !options.folder.empty() || !options.gallery.empty())) {
        parsed.error = "--join and --watch play the host's levels: no folder, --campaign or --gallery";
    } else if (!options.host && options.online() && options.bothPlayers) {
        parsed.error = "the host chooses the rules: --both-players is for --host";
    } else if (options.oneKey && !options.host) {
        parsed.error = "--one-key is for --host";
    } else if (options.oneKey && options.bothPlayers) {
        // Only a host gets this far with --one-key, as the branch for --one-key without --host
        // comes earlier.
        parsed.error = "--one-key or --both-players, not both";
    }
    return parsed;
}

// Only the option list comes from the table. The usage lines, keys, files and settings are written
// out by hand and must be changed along with the code they describe.
std::string helpText() {
    std::string text =
        "Quendrafel: a small action game for two players at one keyboard\n"
        "\n"
        "usage: quendrafel [FOLDER]      play the levels in FOLDER (default: the current folder)\n"
        "       quendrafel --campaign    play the shipped campaign\n"
        "       quendrafel --gallery ID [--server URL]   play a set of the game server's gallery\n"
        "       quendrafel [FOLDER] --record FILE | --replay FILE [--fast]\n"
        "       quendrafel --host [FOLDER | --campaign | --gallery ID] [--server URL]   play online with a friend\n"
        "       quendrafel --join CODE | --watch CODE [--server URL]\n"
        "\n"
        "Options:\n";
    for (const auto& row : kOptionTable) {
        std::string left = "  " + std::string(row.name);
        if (!row.valueName.empty()) {
            left += " " + std::string(row.valueName);
        }
        // Pads the left part to 20 columns but leaves at least one space before the help. "
        // --record FILE" has 15 characters and gets 5 spaces; a left part of 22 would grow to 23
        // and push its help out of line. The template argument is needed because size() and 20
        // differ in type.
        left.resize(std::max<std::size_t>(left.size() + 1, 20), ' ');
        text += left + std::string(row.help) + "\n";
    }
    // QUENDRAFEL_DEFAULT_SERVER is joined to the text on both sides by the compiler, which works
    // only while the macro is a string literal.
    text +=
        "\n"
        "Keys:             player 1       player 2\n"
        "  up              Up arrow       s\n"
        "  down            Down arrow     x\n"
        "  right           Right arrow    c\n"
        "  left            Left arrow     y or z\n"
        "  p pauses, any key goes on. Escape during play ends the game; between\n"
        "  levels it starts the level, as any key does, and in a pause it goes on.\n"
        "  Alt+Enter: window or full screen. F12: save the picture as a PNG in\n"
        "  $XDG_PICTURES_DIR/Quendrafel (default ~/Pictures/Quendrafel).\n"
        "  Gamepads: the first plays player 1, the second player 2; D-pad or left\n"
        "  stick steer, Start pauses, A, B, X, Y go on, Back is Escape.\n"
        "\n"
        "Files, read from the folder the game plays in (names in any case):\n"
        "  LEV.INI        the level list, one level file name a line\n"
        "  the level files it names, 540 bytes each\n"
        "  Obj.spr, Stein.spr, Fahne.spr, Point.spr, Land.spr   the sprites, 400 bytes each\n"
        "A missing level or sprite file is created empty; nothing else is written.\n"
        "\n"
        "Settings, read from $XDG_CONFIG_HOME/quendrafel/settings (default\n"
        "~/.config/quendrafel/settings), one \"name = value\" a line; the options win:\n"
        "  fullscreen = no            yes: start filling the screen\n"
        "  scaling = whole            or fit: the largest 4:3 size that fits, drawn sharp\n"
        "  both-players = no          yes: as --both-players\n"
        "  player1-keys = game        or four keys for up, down, left, right:\n"
        "  player2-keys = game        KeyW KeyS KeyA KeyD, ArrowUp, Numpad8, ...\n"
        "The game never writes that file.\n"
        "\n"
        "Online, the host plays player 1 and the friend who joins player 2 (arrows\n"
        "or letters); both keys count in every frame unless --one-key. The game\n"
        "server is --server URL, else $QUENDRAFEL_SERVER, else " QUENDRAFEL_DEFAULT_SERVER
        ".\n"
        "\n"
        "--campaign copies the shipped campaign to $XDG_DATA_HOME/quendrafel/campaign\n"
        "(default ~/.local/share/quendrafel/campaign) and plays there. A copy you\n"
        "changed is kept; delete that folder for a fresh one.\n"
        "\n"
        "--gallery ID downloads set ID from the gallery of the game server (as\n"
        "above; ws:// asks over http://, wss:// over https://) into\n"
        "$XDG_DATA_HOME/quendrafel/gallery/ID and plays it there, as --campaign\n"
        "plays its copy. When the server cannot be reached, the copy downloaded\n"
        "before plays.\n";
    return text;
}

// The address is returned as written, without a look at its form; playOnline in main.cpp has it
// parsed before use.
std::string serverAddress(const LaunchOptions& options) {
    if (!options.server.empty()) {
        return options.server;
    }
    // A variable that is set but empty counts as not set, so it cannot hide the default.
    if (const char* chosen = std::getenv("QUENDRAFEL_SERVER"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    return QUENDRAFEL_DEFAULT_SERVER;
}

std::string versionText() { return std::string("quendrafel ") + kVersion + "\n"; }

}  // namespace quendrafel::launch
