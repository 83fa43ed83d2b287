// The player's settings: one record for the window and the page, with the
// same names, the same text form and the same rules for reading it, so that
// the native game's settings file and the page's browser storage hold the
// same thing. Nothing here changes the game's rules: the hosts apply the
// record (the window's size, the picture's scaling, the key layout) and the
// launcher puts "both players at once" in force as the command line does.
//
// The text form, one setting a line, "#" starting a comment:
//
//   fullscreen = no              yes: the window starts filling the screen
//   scaling = whole              whole: the largest whole scale that fits,
//                                fit: the largest 4:3 size that fits
//   both-players = no            yes: every key pressed in a frame counts
//   player1-keys = game          the game's own keys, or four keys for up,
//   player2-keys = KeyW KeyS KeyA KeyD    down, left and right
//
// Keys are named as the browser names them (KeyboardEvent.code: KeyW,
// ArrowUp, Numpad8, Semicolon, ...), letters by the letter on the key.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/pc_keyboard.hpp"
#include "services/pc_keys.hpp"

namespace quendrafel {

enum class Scaling : std::uint8_t { Whole, Fit };

// A player's keys for up, down, left and right, in that order.
using KeyLayout = std::array<PcKey, 4>;

struct Settings {
    bool fullscreen = false;
    Scaling scaling = Scaling::Whole;
    bool bothPlayers = false;
    // Per player; none: the game's own keys, untranslated.
    std::array<std::optional<KeyLayout>, 2> playerKeys;

    bool operator==(const Settings&) const = default;
};

// A file larger than this is no settings file of ours; it is not read.
inline constexpr std::size_t kLargestSettingsText = 64 * 1024;

struct SettingsRead {
    Settings settings;
    // One line each: what was ignored and why ("line 3: ..."), or why the
    // whole text was. The settings keep their defaults where a line was bad.
    std::vector<std::string> warnings;
};

// Why a text of `size` bytes is not read.
std::string tooLargeWarning(std::size_t size);

// The settings in `text` (a file's bytes, the page's stored text).
SettingsRead readSettings(std::string_view text);

// One setting by its name and value text, as a line of the file gives them
// (the command line's --setting, the page's settings screen): "" when it was
// applied, else what is wrong, and `settings` stays as it was.
std::string applySetting(Settings& settings, std::string_view name, std::string_view value);

// What is wrong with `value` for the setting `name` on its own, or "": the
// command line's check before the settings file is read (the two players'
// keys are only checked against each other by applySetting).
std::string settingValueProblem(std::string_view name, std::string_view value);

// Every setting's name and value text, in the text form's order.
std::vector<std::pair<std::string_view, std::string>> settingValues(const Settings& settings);

// The text form of `settings`: every setting on its line, with the comments
// that explain them; readSettings gives `settings` back.
std::string settingsText(const Settings& settings);

// The game's key that the physical `key` gives under the players' layouts, or
// none when the key is no player's moved key. Only a key pressed without
// Shift, Ctrl and Alt is translated (capitals do nothing in the game, and
// Ctrl or Alt give the PC's own codes); a player on the game's own keys has
// nothing translated, so that the game plays exactly as without settings.
std::optional<KeyPress> translatedKey(const Settings& settings, PcKey key);

// The name of a key in the settings' text, and the key of a name.
std::string_view keyName(PcKey key);
std::optional<PcKey> keyOfName(std::string_view name);

}  // namespace quendrafel
