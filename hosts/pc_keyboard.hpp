// The PC keyboard's codes: what the BIOS gives for a physical key held with
// Shift, Ctrl or Alt, as one plain table that every host shares. A host knows
// nothing of PC codes; it names the key and the modifiers it saw, and gets the
// PC's key press back.
//
//   PcKey                       a physical key of the PC keyboard, named as on
//                               a US layout (letters: see below)
//   PcModifiers                 Shift, Ctrl, Alt and the NumLock state
//   pcKeyPress(key, modifiers)  the KeyPress the PC gives, or nothing
//
// Nothing comes back in two cases, and the host need not tell them apart:
// - the key's character comes as typed text: every key that types a character
//   (letters, digits, punctuation, Space, the keypad's operators, and its
//   digits with NumLock on or, with NumLock off, with Shift) held without
//   Ctrl and Alt. The host takes those from
//   its text input, where the keyboard layout, Shift and dead keys are
//   already applied; they are not repeated here, or they would come twice;
// - the PC gives no code for the combination (Ctrl+1, Ctrl+; or Alt with
//   the keypad's digits, which compose a code on the PC, ...).
// With Ctrl or Alt held, the host drops the text that its platform still
// sends for the plain key (Alt+C must not type "c").
//
// Letters are named by the letter the player's layout puts on the key (a
// German "Z" is PcKey::Z wherever it sits), as the PC's layout drivers did;
// every other key by its place on the keyboard. Alt wins over Ctrl, Ctrl over
// Shift, as in the BIOS. The scan codes of the cursor block and the keypad are
// those of the PC's enhanced keyboard with its 0xE0 prefix given as 0, as
// BASIC reports them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "services/pc_keys.hpp"

namespace quendrafel {

enum class PcKey : std::uint8_t {
    Escape,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Backquote,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Digit0,
    Minus,
    Equals,
    Backspace,
    Tab,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    LeftBracket,
    RightBracket,
    Backslash,
    Semicolon,
    Quote,
    Comma,
    Period,
    Slash,
    Enter,
    Space,
    // The cursor block between the main keys and the keypad.
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Up,
    Down,
    Left,
    Right,
    // The keypad; its digit keys double as cursor keys with NumLock off.
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadPeriod,
    KeypadDivide,
    KeypadMultiply,
    KeypadMinus,
    KeypadPlus,
    KeypadEnter,
};

inline constexpr std::size_t kPcKeyCount = static_cast<std::size_t>(PcKey::KeypadEnter) + 1;

struct PcModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool numLock = false;
};

namespace pc_keyboard_detail {

// A cell is the BIOS's key word: scan code in the high byte, character in the
// low byte. Two words never occur as codes and mark the other cases.
inline constexpr std::uint16_t kNone = 0x0000;
inline constexpr std::uint16_t kTyped = 0xFFFF;

struct Row {
    PcKey key;
    std::uint16_t plain;
    std::uint16_t shift;
    std::uint16_t ctrl;
    std::uint16_t alt;
    // The keypad's digits and period: NumLock turns Shift around for them.
    bool numLockKey;
};

inline constexpr std::uint16_t T = kTyped;
inline constexpr std::uint16_t N = kNone;

// clang-format off
inline constexpr std::array<Row, kPcKeyCount> kRows{{
    // key                    plain   shift   ctrl    alt
    {PcKey::Escape,         0x011B, 0x011B, 0x011B, 0x0100, false},
    {PcKey::F1,             0x3B00, 0x5400, 0x5E00, 0x6800, false},
    {PcKey::F2,             0x3C00, 0x5500, 0x5F00, 0x6900, false},
    {PcKey::F3,             0x3D00, 0x5600, 0x6000, 0x6A00, false},
    {PcKey::F4,             0x3E00, 0x5700, 0x6100, 0x6B00, false},
    {PcKey::F5,             0x3F00, 0x5800, 0x6200, 0x6C00, false},
    {PcKey::F6,             0x4000, 0x5900, 0x6300, 0x6D00, false},
    {PcKey::F7,             0x4100, 0x5A00, 0x6400, 0x6E00, false},
    {PcKey::F8,             0x4200, 0x5B00, 0x6500, 0x6F00, false},
    {PcKey::F9,             0x4300, 0x5C00, 0x6600, 0x7000, false},
    {PcKey::F10,            0x4400, 0x5D00, 0x6700, 0x7100, false},
    {PcKey::F11,            0x8500, 0x8700, 0x8900, 0x8B00, false},
    {PcKey::F12,            0x8600, 0x8800, 0x8A00, 0x8C00, false},
    {PcKey::Backquote,      T,      T,      N,      0x2900, false},
    {PcKey::Digit1,         T,      T,      N,      0x7800, false},
    {PcKey::Digit2,         T,      T,      0x0300, 0x7900, false},
    {PcKey::Digit3,         T,      T,      N,      0x7A00, false},
    {PcKey::Digit4,         T,      T,      N,      0x7B00, false},
    {PcKey::Digit5,         T,      T,      N,      0x7C00, false},
    {PcKey::Digit6,         T,      T,      0x071E, 0x7D00, false},
    {PcKey::Digit7,         T,      T,      N,      0x7E00, false},
    {PcKey::Digit8,         T,      T,      N,      0x7F00, false},
    {PcKey::Digit9,         T,      T,      N,      0x8000, false},
    {PcKey::Digit0,         T,      T,      N,      0x8100, false},
    {PcKey::Minus,          T,      T,      0x0C1F, 0x8200, false},
    {PcKey::Equals,         T,      T,      N,      0x8300, false},
    {PcKey::Backspace,      0x0E08, 0x0E08, 0x0E7F, 0x0E00, false},
    {PcKey::Tab,            0x0F09, 0x0F00, 0x9400, 0xA500, false},
    {PcKey::A,              T,      T,      0x1E01, 0x1E00, false},
    {PcKey::B,              T,      T,      0x3002, 0x3000, false},
    {PcKey::C,              T,      T,      0x2E03, 0x2E00, false},
    {PcKey::D,              T,      T,      0x2004, 0x2000, false},
    {PcKey::E,              T,      T,      0x1205, 0x1200, false},
    {PcKey::F,              T,      T,      0x2106, 0x2100, false},
    {PcKey::G,              T,      T,      0x2207, 0x2200, false},
    {PcKey::H,              T,      T,      0x2308, 0x2300, false},
    {PcKey::I,              T,      T,      0x1709, 0x1700, false},
    {PcKey::J,              T,      T,      0x240A, 0x2400, false},
    {PcKey::K,              T,      T,      0x250B, 0x2500, false},
    {PcKey::L,              T,      T,      0x260C, 0x2600, false},
    {PcKey::M,              T,      T,      0x320D, 0x3200, false},
    {PcKey::N,              T,      T,      0x310E, 0x3100, false},
    {PcKey::O,              T,      T,      0x180F, 0x1800, false},
    {PcKey::P,              T,      T,      0x1910, 0x1900, false},
    {PcKey::Q,              T,      T,      0x1011, 0x1000, false},
    {PcKey::R,              T,      T,      0x1312, 0x1300, false},
    {PcKey::S,              T,      T,      0x1F13, 0x1F00, false},
    {PcKey::T,              T,      T,      0x1414, 0x1400, false},
    {PcKey::U,              T,      T,      0x1615, 0x1600, false},
    {PcKey::V,              T,      T,      0x2F16, 0x2F00, false},
    {PcKey::W,              T,      T,      0x1117, 0x1100, false},
    {PcKey::X,              T,      T,      0x2D18, 0x2D00, false},
    {PcKey::Y,              T,      T,      0x1519, 0x1500, false},
    {PcKey::Z,              T,      T,      0x2C1A, 0x2C00, false},
    {PcKey::LeftBracket,    T,      T,      0x1A1B, 0x1A00, false},
    {PcKey::RightBracket,   T,      T,      0x1B1D, 0x1B00, false},
    {PcKey::Backslash,      T,      T,      0x2B1C, 0x2B00, false},
    {PcKey::Semicolon,      T,      T,      N,      0x2700, false},
    {PcKey::Quote,          T,      T,      N,      0x2800, false},
    {PcKey::Comma,          T,      T,      N,      0x3300, false},
    {PcKey::Period,         T,      T,      N,      0x3400, false},
    {PcKey::Slash,          T,      T,      N,      0x3500, false},
    {PcKey::Enter,          0x1C0D, 0x1C0D, 0x1C0A, 0x1C00, false},
    {PcKey::Space,          T,      T,      0x3920, 0x3920, false},
    {PcKey::Insert,         0x5200, 0x5200, 0x9200, 0xA200, false},
    {PcKey::Delete,         0x5300, 0x5300, 0x9300, 0xA300, false},
    {PcKey::Home,           0x4700, 0x4700, 0x7700, 0x9700, false},
    {PcKey::End,            0x4F00, 0x4F00, 0x7500, 0x9F00, false},
    {PcKey::PageUp,         0x4900, 0x4900, 0x8400, 0x9900, false},
    {PcKey::PageDown,       0x5100, 0x5100, 0x7600, 0xA100, false},
    {PcKey::Up,             0x4800, 0x4800, 0x8D00, 0x9800, false},
    {PcKey::Down,           0x5000, 0x5000, 0x9100, 0xA000, false},
    {PcKey::Left,           0x4B00, 0x4B00, 0x7300, 0x9B00, false},
    {PcKey::Right,          0x4D00, 0x4D00, 0x7400, 0x9D00, false},
    // plain and shift as with NumLock off; Alt with a keypad digit composes
    {PcKey::Keypad0,        0x5200, T,      0x9200, N,      true},
    {PcKey::Keypad1,        0x4F00, T,      0x7500, N,      true},
    {PcKey::Keypad2,        0x5000, T,      0x9100, N,      true},
    {PcKey::Keypad3,        0x5100, T,      0x7600, N,      true},
    {PcKey::Keypad4,        0x4B00, T,      0x7300, N,      true},
    {PcKey::Keypad5,        0x4C00, T,      0x8F00, N,      true},
    {PcKey::Keypad6,        0x4D00, T,      0x7400, N,      true},
    {PcKey::Keypad7,        0x4700, T,      0x7700, N,      true},
    {PcKey::Keypad8,        0x4800, T,      0x8D00, N,      true},
    {PcKey::Keypad9,        0x4900, T,      0x8400, N,      true},
    {PcKey::KeypadPeriod,   0x5300, T,      0x9300, N,      true},
    {PcKey::KeypadDivide,   T,      T,      0x9500, 0xA400, false},
    {PcKey::KeypadMultiply, T,      T,      0x9600, 0x3700, false},
    {PcKey::KeypadMinus,    T,      T,      0x8E00, 0x4A00, false},
    {PcKey::KeypadPlus,     T,      T,      0x9000, 0x4E00, false},
    {PcKey::KeypadEnter,    0x1C0D, 0x1C0D, 0x1C0A, 0xA600, false},
}};
// clang-format on

// Row k is the key k, so a key finds its row at once.
constexpr bool rowsInKeyOrder() {
    for (std::size_t k = 0; k < kRows.size(); ++k) {
        if (static_cast<std::size_t>(kRows[k].key) != k) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInKeyOrder());

}  // namespace pc_keyboard_detail

// The PC's key press for `key` held with `modifiers`, or nothing (see above).
constexpr std::optional<KeyPress> pcKeyPress(PcKey key, PcModifiers modifiers) {
    using namespace pc_keyboard_detail;
    const Row& row = kRows[static_cast<std::size_t>(key)];
    std::uint16_t word = kNone;
    if (modifiers.alt) {
        word = row.alt;
    } else if (modifiers.ctrl) {
        word = row.ctrl;
    } else {
        const bool shifted = row.numLockKey ? modifiers.shift != modifiers.numLock : modifiers.shift;
        word = shifted ? row.shift : row.plain;
    }
    if (word == kNone || word == kTyped) {
        return std::nullopt;
    }
    return KeyPress{static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
}

}  // namespace quendrafel
