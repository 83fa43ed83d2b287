// How the browser's key events become the PC key presses the game reads, the
// same as in the window: keys by their place (KeyboardEvent.code) through the
// PC keyboard table, typed characters (KeyboardEvent.key) through code page
// 437. Plain C++, so that it is tested like the other hosts' tables.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "hosts/code_page_437.hpp"
#include "hosts/pad_map.hpp"
#include "hosts/pc_keyboard.hpp"
#include "services/pc_keys.hpp"

namespace quendrafel {

// What the page passes on of one keydown event.
struct BrowserKeyEvent {
    std::string_view code;  // KeyboardEvent.code: "KeyA", "ArrowLeft", "Numpad4", ...
    std::string_view key;   // KeyboardEvent.key in UTF-8: "a", "Ä", "Enter", "Dead", ...
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    // AltGr on layouts that have it: its characters come as typed text, even
    // where the browser reports Ctrl and Alt with it.
    bool altGraph = false;
    bool numLock = false;
};

struct BrowserCode {
    std::string_view code;
    PcKey key;
};

// Every KeyboardEvent.code the PC keyboard has. The letters are here for
// keys whose KeyboardEvent.key is no letter (Ctrl with a letter on some
// layouts); otherwise a letter key goes by the letter it types.
// clang-format off
inline constexpr std::array<BrowserCode, kPcKeyCount> kBrowserCodes{{
    {"Escape", PcKey::Escape},
    {"F1", PcKey::F1}, {"F2", PcKey::F2}, {"F3", PcKey::F3}, {"F4", PcKey::F4},
    {"F5", PcKey::F5}, {"F6", PcKey::F6}, {"F7", PcKey::F7}, {"F8", PcKey::F8},
    {"F9", PcKey::F9}, {"F10", PcKey::F10}, {"F11", PcKey::F11}, {"F12", PcKey::F12},
    {"Backquote", PcKey::Backquote},
    {"Digit1", PcKey::Digit1}, {"Digit2", PcKey::Digit2}, {"Digit3", PcKey::Digit3},
    {"Digit4", PcKey::Digit4}, {"Digit5", PcKey::Digit5}, {"Digit6", PcKey::Digit6},
    {"Digit7", PcKey::Digit7}, {"Digit8", PcKey::Digit8}, {"Digit9", PcKey::Digit9},
    {"Digit0", PcKey::Digit0},
    {"Minus", PcKey::Minus}, {"Equal", PcKey::Equals}, {"Backspace", PcKey::Backspace}, {"Tab", PcKey::Tab},
    {"KeyA", PcKey::A}, {"KeyB", PcKey::B}, {"KeyC", PcKey::C}, {"KeyD", PcKey::D}, {"KeyE", PcKey::E},
    {"KeyF", PcKey::F}, {"KeyG", PcKey::G}, {"KeyH", PcKey::H}, {"KeyI", PcKey::I}, {"KeyJ", PcKey::J},
    {"KeyK", PcKey::K}, {"KeyL", PcKey::L}, {"KeyM", PcKey::M}, {"KeyN", PcKey::N}, {"KeyO", PcKey::O},
    {"KeyP", PcKey::P}, {"KeyQ", PcKey::Q}, {"KeyR", PcKey::R}, {"KeyS", PcKey::S}, {"KeyT", PcKey::T},
    {"KeyU", PcKey::U}, {"KeyV", PcKey::V}, {"KeyW", PcKey::W}, {"KeyX", PcKey::X}, {"KeyY", PcKey::Y},
    {"KeyZ", PcKey::Z},
    {"BracketLeft", PcKey::LeftBracket}, {"BracketRight", PcKey::RightBracket}, {"Backslash", PcKey::Backslash},
    {"Semicolon", PcKey::Semicolon}, {"Quote", PcKey::Quote}, {"Comma", PcKey::Comma},
    {"Period", PcKey::Period}, {"Slash", PcKey::Slash}, {"Enter", PcKey::Enter}, {"Space", PcKey::Space},
    {"Insert", PcKey::Insert}, {"Delete", PcKey::Delete}, {"Home", PcKey::Home}, {"End", PcKey::End},
    {"PageUp", PcKey::PageUp}, {"PageDown", PcKey::PageDown},
    {"ArrowUp", PcKey::Up}, {"ArrowDown", PcKey::Down}, {"ArrowLeft", PcKey::Left}, {"ArrowRight", PcKey::Right},
    {"Numpad0", PcKey::Keypad0}, {"Numpad1", PcKey::Keypad1}, {"Numpad2", PcKey::Keypad2},
    {"Numpad3", PcKey::Keypad3}, {"Numpad4", PcKey::Keypad4}, {"Numpad5", PcKey::Keypad5},
    {"Numpad6", PcKey::Keypad6}, {"Numpad7", PcKey::Keypad7}, {"Numpad8", PcKey::Keypad8},
    {"Numpad9", PcKey::Keypad9}, {"NumpadDecimal", PcKey::KeypadPeriod},
    {"NumpadDivide", PcKey::KeypadDivide}, {"NumpadMultiply", PcKey::KeypadMultiply},
    {"NumpadSubtract", PcKey::KeypadMinus}, {"NumpadAdd", PcKey::KeypadPlus},
    {"NumpadEnter", PcKey::KeypadEnter},
}};
// clang-format on

// Every PC key once: the table is the whole keyboard.
constexpr bool everyPcKeyOnce() {
    std::array<int, kPcKeyCount> seen{};
    for (const auto& entry : kBrowserCodes) {
        ++seen[static_cast<std::size_t>(entry.key)];
    }
    for (const int count : seen) {
        if (count != 1) {
            return false;
        }
    }
    return true;
}
static_assert(everyPcKeyOnce());

constexpr std::optional<PcKey> browserCodeKey(std::string_view code) {
    for (const auto& entry : kBrowserCodes) {
        if (entry.code == code) {
            return entry.key;
        }
    }
    return std::nullopt;
}

// The physical key of an event. A letter goes by the letter it types, as the
// PC's layout drivers had it (a German "Z" is Z wherever it sits). Without a
// code (some on-screen keyboards) the key's name serves, which is the code's
// for the keys that have no character.
constexpr std::optional<PcKey> browserPcKey(const BrowserKeyEvent& event) {
    if (event.key.size() == 1) {
        const char c = event.key[0];
        if (c >= 'a' && c <= 'z') {
            return static_cast<PcKey>(static_cast<int>(PcKey::A) + (c - 'a'));
        }
        if (c >= 'A' && c <= 'Z') {
            return static_cast<PcKey>(static_cast<int>(PcKey::A) + (c - 'A'));
        }
    }
    if (const auto key = browserCodeKey(event.code)) {
        return key;
    }
    return browserCodeKey(event.key);
}

// True when the UTF-8 `text` is exactly one character: the key typed it.
// Names such as "Enter" or "Dead" are longer.
constexpr bool isOneCharacter(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
    }
    return text.size() == length;
}

// The PC key press of a keydown event, if it gives one.
inline std::optional<KeyPress> browserKeyPress(const BrowserKeyEvent& event) {
    const bool ctrl = event.ctrl && !event.altGraph;
    const bool alt = event.alt && !event.altGraph;
    if (const auto key = browserPcKey(event)) {
        if (const auto press = pcKeyPress(*key, PcModifiers{event.shift, ctrl, alt, event.numLock})) {
            return press;
        }
    }
    // With Ctrl or Alt the PC types no character; the browser's key still
    // names the plain one.
    if (ctrl || alt || !isOneCharacter(event.key)) {
        return std::nullopt;
    }
    std::array<char, 5> text{};  // one character and the end
    event.key.copy(text.data(), event.key.size());
    std::optional<KeyPress> typed;
    forEachCodePage437(text.data(), [&typed](std::uint8_t code) { typed = KeyPress{code, 0}; });
    return typed;
}

// The input of a gamepad's button, as navigator.getGamepads() numbers them:
// in the standard mapping the D-pad is 12 to 15, Start 9, Back 8 and the face
// buttons 0 to 3; a pad without it is a plain joystick, whose first four
// buttons are the face buttons (its stick is axes 0 and 1 either way).
constexpr std::optional<PadInput> browserPadInput(bool standard_mapping, int button) {
    constexpr std::array<PadInput, 4> kFaceButtons{PadInput::A, PadInput::B, PadInput::X, PadInput::Y};
    if (button >= 0 && button < 4) {
        return kFaceButtons[static_cast<std::size_t>(button)];
    }
    if (!standard_mapping) {
        return std::nullopt;
    }
    switch (button) {
        case 8:
            return PadInput::Back;
        case 9:
            return PadInput::Start;
        case 12:
            return PadInput::Up;
        case 13:
            return PadInput::Down;
        case 14:
            return PadInput::Left;
        case 15:
            return PadInput::Right;
        default:
            return std::nullopt;
    }
}

}  // namespace quendrafel
