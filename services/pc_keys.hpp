// A key press as a PC keyboard reports it, and the codes of the keys that the
// game and the hosts name. Written once here so the window, the browser, the
// pads and the game's own controls cannot drift apart.
#pragma once

#include <cstdint>

namespace quendrafel {

// A character code, or 0 and a scan code for keys without a character
// (arrows, function keys, ...).
struct KeyPress {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
};

inline constexpr std::uint8_t kEscapeCharacter = 27;
inline constexpr std::uint8_t kScanEscape = 1;
// The arrows' scan codes: "H", "P", "K" and "M" as the second character of
// their key texts.
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;

constexpr KeyPress characterKey(char c) { return KeyPress{static_cast<std::uint8_t>(c), 0}; }
constexpr KeyPress scanKey(std::uint8_t scan_code) { return KeyPress{0, scan_code}; }
inline constexpr KeyPress kEscapeKey{kEscapeCharacter, kScanEscape};

}  // namespace quendrafel
