// How SDL's keyboard events become the PC key presses the game reads. SDL's
// keys are named as PC keys here; what a PC key gives with its modifiers is
// the shared table of hosts/pc_keyboard.hpp. Keys that type a character
// arrive as SDL text input instead (layout and Shift already applied) and are
// mapped to code page 437.
#pragma once

#include <SDL_keyboard.h>

#include <array>
#include <cstdint>
#include <optional>

#include "hosts/code_page_437.hpp"
#include "hosts/pc_keyboard.hpp"
#include "services/host.hpp"

namespace quendrafel {

struct SdlScancodeKey {
    SDL_Scancode scancode;
    PcKey key;
};

// The keys other than letters, by their place on the keyboard.
// clang-format off
inline constexpr std::array<SdlScancodeKey, 65> kSdlScancodeKeys{{
    {SDL_SCANCODE_ESCAPE, PcKey::Escape},
    {SDL_SCANCODE_F1, PcKey::F1},
    {SDL_SCANCODE_F2, PcKey::F2},
    {SDL_SCANCODE_F3, PcKey::F3},
    {SDL_SCANCODE_F4, PcKey::F4},
    {SDL_SCANCODE_F5, PcKey::F5},
    {SDL_SCANCODE_F6, PcKey::F6},
    {SDL_SCANCODE_F7, PcKey::F7},
    {SDL_SCANCODE_F8, PcKey::F8},
    {SDL_SCANCODE_F9, PcKey::F9},
    {SDL_SCANCODE_F10, PcKey::F10},
    {SDL_SCANCODE_F11, PcKey::F11},
    {SDL_SCANCODE_F12, PcKey::F12},
    {SDL_SCANCODE_GRAVE, PcKey::Backquote},
    {SDL_SCANCODE_1, PcKey::Digit1},
    {SDL_SCANCODE_2, PcKey::Digit2},
    {SDL_SCANCODE_3, PcKey::Digit3},
    {SDL_SCANCODE_4, PcKey::Digit4},
    {SDL_SCANCODE_5, PcKey::Digit5},
    {SDL_SCANCODE_6, PcKey::Digit6},
    {SDL_SCANCODE_7, PcKey::Digit7},
    {SDL_SCANCODE_8, PcKey::Digit8},
    {SDL_SCANCODE_9, PcKey::Digit9},
    {SDL_SCANCODE_0, PcKey::Digit0},
    {SDL_SCANCODE_MINUS, PcKey::Minus},
    {SDL_SCANCODE_EQUALS, PcKey::Equals},
    {SDL_SCANCODE_BACKSPACE, PcKey::Backspace},
    {SDL_SCANCODE_TAB, PcKey::Tab},
    {SDL_SCANCODE_LEFTBRACKET, PcKey::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, PcKey::RightBracket},
    {SDL_SCANCODE_BACKSLASH, PcKey::Backslash},
    {SDL_SCANCODE_NONUSHASH, PcKey::Backslash},  // the same place on ISO keyboards
    {SDL_SCANCODE_SEMICOLON, PcKey::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, PcKey::Quote},
    {SDL_SCANCODE_COMMA, PcKey::Comma},
    {SDL_SCANCODE_PERIOD, PcKey::Period},
    {SDL_SCANCODE_SLASH, PcKey::Slash},
    {SDL_SCANCODE_RETURN, PcKey::Enter},
    {SDL_SCANCODE_SPACE, PcKey::Space},
    {SDL_SCANCODE_INSERT, PcKey::Insert},
    {SDL_SCANCODE_DELETE, PcKey::Delete},
    {SDL_SCANCODE_HOME, PcKey::Home},
    {SDL_SCANCODE_END, PcKey::End},
    {SDL_SCANCODE_PAGEUP, PcKey::PageUp},
    {SDL_SCANCODE_PAGEDOWN, PcKey::PageDown},
    {SDL_SCANCODE_UP, PcKey::Up},
    {SDL_SCANCODE_DOWN, PcKey::Down},
    {SDL_SCANCODE_LEFT, PcKey::Left},
    {SDL_SCANCODE_RIGHT, PcKey::Right},
    {SDL_SCANCODE_KP_0, PcKey::Keypad0},
    {SDL_SCANCODE_KP_1, PcKey::Keypad1},
    {SDL_SCANCODE_KP_2, PcKey::Keypad2},
    {SDL_SCANCODE_KP_3, PcKey::Keypad3},
    {SDL_SCANCODE_KP_4, PcKey::Keypad4},
    {SDL_SCANCODE_KP_5, PcKey::Keypad5},
    {SDL_SCANCODE_KP_6, PcKey::Keypad6},
    {SDL_SCANCODE_KP_7, PcKey::Keypad7},
    {SDL_SCANCODE_KP_8, PcKey::Keypad8},
    {SDL_SCANCODE_KP_9, PcKey::Keypad9},
    {SDL_SCANCODE_KP_PERIOD, PcKey::KeypadPeriod},
    {SDL_SCANCODE_KP_DIVIDE, PcKey::KeypadDivide},
    {SDL_SCANCODE_KP_MULTIPLY, PcKey::KeypadMultiply},
    {SDL_SCANCODE_KP_MINUS, PcKey::KeypadMinus},
    {SDL_SCANCODE_KP_PLUS, PcKey::KeypadPlus},
    {SDL_SCANCODE_KP_ENTER, PcKey::KeypadEnter},
}};
// clang-format on

// The PC key of an SDL key. Letters go by the letter the layout gives the key
// (a German keyboard's Z is Z), keys without a Latin letter by their place.
constexpr std::optional<PcKey> pcKeyOf(SDL_Scancode scancode, SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<PcKey>(static_cast<int>(PcKey::A) + (key - SDLK_a));
    }
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return static_cast<PcKey>(static_cast<int>(PcKey::A) + (scancode - SDL_SCANCODE_A));
    }
    for (const auto& entry : kSdlScancodeKeys) {
        if (entry.scancode == scancode) {
            return entry.key;
        }
    }
    return std::nullopt;
}

constexpr PcModifiers pcModifiersOf(std::uint16_t modifiers) {
    return PcModifiers{(modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_CTRL) != 0, (modifiers & KMOD_ALT) != 0,
                       (modifiers & KMOD_NUM) != 0};
}

// With Ctrl or Alt held the PC's table decides, and the text that SDL still
// sends for the plain key is not the player's (Alt+C must not type "c").
constexpr bool ctrlOrAltHeld(std::uint16_t modifiers) { return (modifiers & (KMOD_CTRL | KMOD_ALT)) != 0; }

// Whether AltGr is what is held: SDL's mode key, or the right Alt alone, which
// X and Windows report for AltGr (Windows with a left Ctrl of its own making).
// Only then is SDL's text after a key-down with Ctrl or Alt the player's own
// ("@" on a German Q); otherwise it is Shift's or the keypad's character,
// where the PC gives its own code or nothing.
constexpr bool altGrHeld(std::uint16_t modifiers) {
    return (modifiers & KMOD_MODE) != 0 || ((modifiers & KMOD_RALT) != 0 && (modifiers & KMOD_LALT) == 0);
}

// Even with AltGr, the text is not the player's when it is the key's plain
// character (Ctrl+Alt+C is not "c").
constexpr bool isPlainCharacterOf(char32_t character, SDL_Keycode key) {
    const auto lower = (character >= U'A' && character <= U'Z') ? character - U'A' + U'a' : character;
    return static_cast<SDL_Keycode>(lower) == key;
}

// The key press of a key-down event, if the PC gives one that is not typed
// text.
constexpr std::optional<KeyPress> keyDownPress(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers) {
    const auto pc_key = pcKeyOf(scancode, key);
    if (!pc_key) {
        return std::nullopt;
    }
    return pcKeyPress(*pc_key, pcModifiersOf(modifiers));
}

}  // namespace quendrafel
