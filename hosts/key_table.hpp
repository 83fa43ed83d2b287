// How SDL's keyboard events become the PC key presses the game reads. Keys
// with a character arrive as SDL text input (layout and Shift already applied)
// and are mapped to code page 437; the others come from key-down events
// through a plain table.
#pragma once

#include <SDL_keyboard.h>

#include <array>
#include <cstdint>
#include <optional>

#include "hosts/code_page_437.hpp"
#include "services/host.hpp"

namespace quendrafel {

struct KeyTableEntry {
    SDL_Keycode key;
    KeyPress press;
};

// Only keys whose character SDL does not send as text (control codes) or that
// have no character at all; anything else would arrive twice. Scan codes are
// the PC's.
// clang-format off
inline constexpr std::array<KeyTableEntry, 27> kKeyTable{{
    {SDLK_ESCAPE, kEscapeKey},
    {SDLK_RETURN, {13, 28}},
    {SDLK_KP_ENTER, {13, 28}},
    {SDLK_BACKSPACE, {8, 14}},
    {SDLK_TAB, {9, 15}},
    {SDLK_UP, scanKey(kScanUp)},
    {SDLK_DOWN, scanKey(kScanDown)},
    {SDLK_LEFT, scanKey(kScanLeft)},
    {SDLK_RIGHT, scanKey(kScanRight)},
    {SDLK_HOME, {0, 71}},
    {SDLK_PAGEUP, {0, 73}},
    {SDLK_END, {0, 79}},
    {SDLK_PAGEDOWN, {0, 81}},
    {SDLK_INSERT, {0, 82}},
    {SDLK_DELETE, {0, 83}},
    {SDLK_F1, {0, 59}},
    {SDLK_F2, {0, 60}},
    {SDLK_F3, {0, 61}},
    {SDLK_F4, {0, 62}},
    {SDLK_F5, {0, 63}},
    {SDLK_F6, {0, 64}},
    {SDLK_F7, {0, 65}},
    {SDLK_F8, {0, 66}},
    {SDLK_F9, {0, 67}},
    {SDLK_F10, {0, 68}},
    {SDLK_F11, {0, 133}},  // F11 and F12 came later to the PC, hence the gap
    {SDLK_F12, {0, 134}},
}};
// clang-format on

// The key press of a key-down event, if it gives one. Ctrl with a letter gives
// the control code 1 to 26, as on the PC; with Alt as well it is AltGr on some
// systems, whose character comes as text instead.
constexpr std::optional<KeyPress> keyDownPress(SDL_Keycode key, std::uint16_t modifiers) {
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
        return KeyPress{static_cast<std::uint8_t>(key - SDLK_a + 1), 0};
    }
    for (const auto& entry : kKeyTable) {
        if (entry.key == key) {
            return entry.press;
        }
    }
    return std::nullopt;
}

}  // namespace quendrafel
