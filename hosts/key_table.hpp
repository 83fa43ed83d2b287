// How SDL's keyboard events become the PC key presses the game reads. Keys
// with a character arrive as SDL text input (layout and Shift already applied)
// and are mapped to code page 437; the others come from key-down events
// through a plain table.
#pragma once

#include <SDL_keyboard.h>

#include <array>
#include <cstdint>
#include <optional>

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

// The character of every code page 437 code, pictures included, so that typed
// characters such as "§" find their PC code.
// clang-format off
inline constexpr std::array<char16_t, 256> kCodePage437{
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 40
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 48
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 56
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 72
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 80
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 88
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 104
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 120
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248
};
// clang-format on

// The code page 437 code of a typed character, or none. Control characters
// never come as text, so code 0 is never a typed character.
constexpr std::optional<std::uint8_t> codePage437For(char32_t character) {
    if (character >= 0x20 && character < 0x7F) {
        return static_cast<std::uint8_t>(character);
    }
    for (int code = 1; code < 256; ++code) {
        if (code == 0x20) {
            code = 0x7F;  // the ASCII range was handled above
        }
        if (kCodePage437[static_cast<std::size_t>(code)] == character) {
            return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}

// Calls add(code) for every character of the UTF-8 `text` that code page 437
// has, in order. Malformed bytes are skipped, so a broken sequence cannot
// swallow the characters after it.
template <typename Add>
void forEachCodePage437(const char* text, Add&& add) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned char lead = *p;
        int length = 0;
        char32_t character = 0;
        if (lead < 0x80) {
            length = 1;
            character = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            character = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            character = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            character = lead & 0x07;
        } else {
            ++p;
            continue;
        }
        int taken = 1;
        while (taken < length && (p[taken] & 0xC0) == 0x80) {
            character = (character << 6) | (p[taken] & 0x3F);
            ++taken;
        }
        p += taken;
        if (taken < length) {
            continue;
        }
        if (const auto code = codePage437For(character)) {
            add(*code);
        }
    }
}

}  // namespace quendrafel
