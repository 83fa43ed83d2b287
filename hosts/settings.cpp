/*
 * Turns settings text into a Settings record and back, and looks up the game key that a moved
 * physical key stands for. One table, kSettingRows, ties a setting's name to a function that
 * parses its value, one that prints it and its explanatory comment, so that reading, checking,
 * listing and writing all go through the same rows. readSettings splits the text into lines and
 * hands each name and value to applySetting, which checks the value alone, then the two players'
 * keys together, and only then changes the record. Problems travel as strings, where empty means
 * success, and end up as warnings beside the settings that did apply.
 */
#include "hosts/settings.hpp"

#include <algorithm>

#include "hosts/web_keys.hpp"

namespace quendrafel {

namespace {

// The game's own keys for each player's up, down, left and right: what a
// moved key is translated into.
const std::array<std::array<KeyPress, 4>, 2> kGameKeys{{
    {scanKey(kScanUp), scanKey(kScanDown), scanKey(kScanLeft), scanKey(kScanRight)},
    {characterKey('s'), characterKey('x'), characterKey('y'), characterKey('c')},
}};

// The physical keys that give each player's keys without any layout (player
// 2's left is "y" or "z"), which a moved layout of the other must keep clear of.
const std::array<std::vector<PcKey>, 2> kGameKeysPlaces{{
    {PcKey::Up, PcKey::Down, PcKey::Left, PcKey::Right},
    {PcKey::S, PcKey::X, PcKey::Y, PcKey::Z, PcKey::C},
}};

// Keys that are never a player's: the game's pause and end, the window's
// picture, and the browser's own keys, which never reach the page's game.
constexpr std::array kReservedKeys{PcKey::Escape, PcKey::P, PcKey::F5, PcKey::F11, PcKey::F12};

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The result is a view into the caller's characters, so it lives only as long as they do. A
// carriage return is cut at the end only, which lets lines ending in CR LF read like those ending
// in LF.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// An unknown word leaves flag untouched. The message lacks its subject because settingValueProblem
// puts the setting's name in front: "fullscreen is yes or no, not 'on'".
std::string yesOrNo(bool& flag, std::string_view value) {
    if (value == "yes") {
        flag = true;
    } else if (value == "no") {
        flag = false;
    } else {
        return "is yes or no, not " + quoted(value);
    }
    return {};
}

// Collects the keys in a local array and assigns layout only once four good ones are in, so an
// error part-way leaves the old layout. "game" clears the optional, which stands for the game's
// own keys.
std::string readKeyLayout(std::optional<KeyLayout>& layout, std::string_view value) {
    if (value == "game") {
        layout.reset();
        return {};
    }
    KeyLayout keys{};
    std::size_t count = 0;
    // Each round trims the rest and cuts one word off its front. For the last word find_first_of
    // gives npos, substr then takes all that is left, and the next round ends on an empty view.
    while (!(value = trimmed(value)).empty()) {
        const std::string_view word = value.substr(0, value.find_first_of(" \t"));
        value.remove_prefix(word.size());
        const auto key = keyOfName(word);
        if (!key) {
            return "names no key " + quoted(word) + " (keys are named as KeyW, ArrowUp, Numpad8, ...)";
        }
        if (std::find(kReservedKeys.begin(), kReservedKeys.end(), *key) != kReservedKeys.end()) {
            return "cannot use " + std::string(word) + ", which pauses, ends or is the browser's or the window's";
        }
        // Must come before the store below: a fifth key would otherwise be written past the end of
        // the array.
        if (count == keys.size()) {
            return "is four keys (up, down, left, right) or game, not more";
        }
        // Searches only the first count entries. The others still hold the zero value of PcKey,
        // which could match a real key and report a repeat that is not there.
        if (std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count), *key) !=
            keys.begin() + static_cast<std::ptrdiff_t>(count)) {
            return "names " + std::string(word) + " twice";
        }
        keys[count++] = *key;
    }
    if (count != keys.size()) {
        return "is four keys (up, down, left, right) or game";
    }
    layout = keys;
    return {};
}

// The keys that give player `player`'s keys as the settings stand.
std::vector<PcKey> placesOf(const Settings& settings, std::size_t player) {
    const auto& layout = settings.playerKeys[player];
    return layout ? std::vector<PcKey>(layout->begin(), layout->end()) : kGameKeysPlaces[player];
}

// What is wrong with the two players' keys together: a key both would use.
std::string layoutClash(const Settings& settings) {
    // Compares physical places, not the game's keys. With player 2 on "game", player 1 cannot take
    // KeyZ, since both Y and Z are among player 2's places.
    const std::vector<PcKey> first = placesOf(settings, 0);
    for (const PcKey key : placesOf(settings, 1)) {
        if (std::find(first.begin(), first.end(), key) != first.end()) {
            return std::string(keyName(key)) + " would be both players' key";
        }
    }
    return {};
}

// A row's apply returns "" or a message without the setting's name. A comment of several lines
// carries its own "# " after each line break, as settingsText adds only the first.
struct SettingRow {
    std::string_view name;
    std::string (*apply)(Settings& settings, std::string_view value);
    std::string (*text)(const Settings& settings);
    std::string_view comment;
};

std::string layoutText(const std::optional<KeyLayout>& layout) {
    if (!layout) {
        return "game";
    }
    std::string text;
    for (const PcKey key : *layout) {
        text += (text.empty() ? "" : " ") + std::string(keyName(key));
    }
    return text;
}

// Every setting, in the order of the text form.
const std::array kSettingRows{
    SettingRow{"fullscreen",
               [](Settings& settings, std::string_view value) { return yesOrNo(settings.fullscreen, value); },
               [](const Settings& settings) { return std::string(settings.fullscreen ? "yes" : "no"); },
               "yes: start filling the screen (Alt+Enter switches)"},
    SettingRow{"scaling",
               [](Settings& settings, std::string_view value) {
                   if (value == "whole") {
                       settings.scaling = Scaling::Whole;
                   } else if (value == "fit") {
                       settings.scaling = Scaling::Fit;
                   } else {
                       return "is whole or fit, not " + quoted(value);
                   }
                   // Spelled out as std::string because the lambda's return type is deduced, and a
                   // bare {} has none to deduce.
                   return std::string();
               },
               [](const Settings& settings) { return std::string(settings.scaling == Scaling::Fit ? "fit" : "whole"); },
               "whole: the largest whole scale that fits, every pixel the same square;\n"
               "# fit: the largest 4:3 size that fits, drawn sharp"},
    SettingRow{"both-players",
               [](Settings& settings, std::string_view value) { return yesOrNo(settings.bothPlayers, value); },
               [](const Settings& settings) { return std::string(settings.bothPlayers ? "yes" : "no"); },
               "yes: every key pressed in a frame counts, so both players can press at once"},
    SettingRow{"player1-keys",
               [](Settings& settings, std::string_view value) { return readKeyLayout(settings.playerKeys[0], value); },
               [](const Settings& settings) { return layoutText(settings.playerKeys[0]); },
               "game (the arrow keys), or four keys for up, down, left and right"},
    SettingRow{"player2-keys",
               [](Settings& settings, std::string_view value) { return readKeyLayout(settings.playerKeys[1], value); },
               [](const Settings& settings) { return layoutText(settings.playerKeys[1]); },
               "game (s, x, y or z, c), or four keys, such as KeyW KeyS KeyA KeyD"},
};

// Null for an unknown name; otherwise a pointer into the constant table, valid for the whole run.
const SettingRow* findSetting(std::string_view name) {
    for (const SettingRow& row : kSettingRows) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// Where `text` stops being a settings text: a byte that no line of one holds.
std::optional<std::size_t> firstStrangeByte(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and the upper comparison
        // would miss them. Any such byte, even inside a comment, makes readSettings refuse the
        // whole text.
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte >= 0x7F) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string settingValueProblem(std::string_view name, std::string_view value) {
    const SettingRow* row = findSetting(name);
    if (row == nullptr) {
        return "there is no setting " + quoted(name);
    }
    // The value is tried on a default record that is then thrown away, so only the message comes
    // out.
    Settings scratch;
    if (std::string problem = row->apply(scratch, trimmed(value)); !problem.empty()) {
        return std::string(name) + " " + problem;
    }
    return {};
}

std::string applySetting(Settings& settings, std::string_view name, std::string_view value) {
    if (std::string problem = settingValueProblem(name, value); !problem.empty()) {
        return problem;
    }
    // The name is known by now, so findSetting cannot return null below. The change goes into a
    // copy, so a clash between the players' keys leaves the caller's settings as they were.
    Settings changed = settings;
    findSetting(name)->apply(changed, trimmed(value));
    if (std::string clash = layoutClash(changed); !clash.empty()) {
        return std::string(name) + ": " + clash;
    }
    settings = changed;
    return {};
}

std::string tooLargeWarning(std::size_t size) {
    return "the file is " + std::to_string(size) + " bytes, more than " + std::to_string(kLargestSettingsText) +
           ": not read, every setting as by default";
}

SettingsRead readSettings(std::string_view text) {
    SettingsRead read;
    // A text of exactly 65536 bytes is still read; one byte more and the defaults come back with a
    // single warning.
    if (text.size() > kLargestSettingsText) {
        read.warnings.push_back(tooLargeWarning(text.size()));
        return read;
    }
    if (const auto strange = firstStrangeByte(text)) {
        read.warnings.push_back("byte " + std::to_string(*strange) + " is no text of a settings file: not read, " +
                                "every setting as by default");
        return read;
    }
    std::vector<std::string_view> seen;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line break. Without the npos case, end + 1 would wrap to 0,
        // nothing would be removed and the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines count too, so the number in a warning matches the one an editor
        // shows.
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        line = trimmed(line);
        // Only a # at the start of the trimmed line makes a comment; one after a value is read as
        // part of that value.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            read.warnings.push_back(where + quoted(line) + " is not name = value (ignored)");
            continue;
        }
        const std::string_view name = trimmed(line.substr(0, equals));
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            read.warnings.push_back(where + std::string(name) + " again (ignored: the first counts)");
            continue;
        }
        if (std::string problem = applySetting(read.settings, name, line.substr(equals + 1)); !problem.empty()) {
            read.warnings.push_back(where + problem + " (ignored)");
            continue;
        }
        // Noted only after the setting was applied, so a bad line does not block a later good one
        // of the same name. The views point into the caller's text, which outlives this list.
        seen.push_back(name);
    }
    return read;
}

std::vector<std::pair<std::string_view, std::string>> settingValues(const Settings& settings) {
    std::vector<std::pair<std::string_view, std::string>> values;
    for (const SettingRow& row : kSettingRows) {
        values.emplace_back(row.name, row.text(settings));
    }
    return values;
}

std::string settingsText(const Settings& settings) {
    std::string text = "# Quendrafel's settings, one \"name = value\" a line (man quendrafel).\n";
    for (const SettingRow& row : kSettingRows) {
        text += "\n# " + std::string(row.comment) + "\n" + std::string(row.name) + " = " + row.text(settings) + "\n";
    }
    return text;
}

// A key's position in the layout picks the game key at the same position. With player 2 on KeyW
// KeyS KeyA KeyD, KeyA is at index 2, left, and gives 'y'.
std::optional<KeyPress> translatedKey(const Settings& settings, PcKey key) {
    for (std::size_t player = 0; player < settings.playerKeys.size(); ++player) {
        const auto& layout = settings.playerKeys[player];
        if (!layout) {
            continue;
        }
        for (std::size_t direction = 0; direction < layout->size(); ++direction) {
            if ((*layout)[direction] == key) {
                return kGameKeys[player][direction];
            }
        }
    }
    return std::nullopt;
}

// The first table entry for the key decides its name; a key without an entry gives an empty view.
std::string_view keyName(PcKey key) {
    for (const auto& entry : kBrowserCodes) {
        if (entry.key == key) {
            return entry.code;
        }
    }
    return {};
}

std::optional<PcKey> keyOfName(std::string_view name) { return browserCodeKey(name); }

}  // namespace quendrafel
