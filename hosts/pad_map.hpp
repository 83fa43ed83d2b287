// Gamepads as keyboards: a pad gives its player's keys, exactly the key
// presses of the keyboard, into the one key queue. Every host shares this; a
// host only says which pad came or went and what its inputs did.
//
//   PadSlots    which pad plays which player: the first pad connected is
//               player 1, the second player 2; a pad that comes back gets its
//               own player again; a further pad waits for a free player
//   Stick       a stick's position to direction presses, one a crossing
//   padKey      the key of one input for one player (the mapping table)
//   Pads        all three together, keyed by the host's handle for a pad
//
// Inputs and their keys (kPadMapping): up, down, left, right (D-pad, left
// stick, a plain joystick's first hat or first two axes) give player 1's
// arrow keys and player 2's "s", "x", "y", "c"; Start gives "p"; A, B, X, Y
// (a plain joystick's first four buttons) give a blank; Back gives Escape.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/pc_keys.hpp"

namespace quendrafel {

enum class PadInput : std::uint8_t { Up, Down, Left, Right, Start, Back, A, B, X, Y };
inline constexpr std::size_t kPadInputCount = 10;

struct PadMapping {
    PadInput input;
    KeyPress player1;
    KeyPress player2;
};

// The one table of which input gives which key.
// clang-format off
inline constexpr std::array<PadMapping, kPadInputCount> kPadMapping{{
    {PadInput::Up,    scanKey(kScanUp),    characterKey('s')},
    {PadInput::Down,  scanKey(kScanDown),  characterKey('x')},
    {PadInput::Left,  scanKey(kScanLeft),  characterKey('y')},
    {PadInput::Right, scanKey(kScanRight), characterKey('c')},
    {PadInput::Start, characterKey('p'),   characterKey('p')},
    {PadInput::Back,  kEscapeKey,          kEscapeKey},
    {PadInput::A,     characterKey(' '),   characterKey(' ')},
    {PadInput::B,     characterKey(' '),   characterKey(' ')},
    {PadInput::X,     characterKey(' '),   characterKey(' ')},
    {PadInput::Y,     characterKey(' '),   characterKey(' ')},
}};
// clang-format on

// The key of `input` for `player` (1 or 2); nothing for any other player.
std::optional<KeyPress> padKey(int player, PadInput input);

// A stick as four direction keys. A direction is pressed when the stick
// crosses into it, beyond half its travel, and can be pressed again only
// after the stick has come back from it; so a stick held to one side gives
// one key, like a tapped key. Each axis stands alone: pushed from the left
// into the lower left, the stick gives left, then down, the direction it
// leaned into last.
class Stick {
public:
    // Beyond this share of the travel the stick points into a direction;
    // back inside the smaller one it has come back (so that a stick resting
    // at the edge does not press again and again).
    static constexpr float kPressAt = 0.5F;
    static constexpr float kReleaseAt = 0.35F;

    // The stick's position, each axis from -1 to 1 (left and up negative).
    // The direction pressed, if one; when both axes cross at once, the one
    // that leans further.
    std::optional<PadInput> moveTo(float x, float y);
    // One axis moved (SDL reports them one by one).
    std::optional<PadInput> moveX(float x);
    std::optional<PadInput> moveY(float y);

private:
    // -1, 0 or 1: the side the axis points to.
    static int sideAfter(int side, float value);

    int sideX_ = 0;
    int sideY_ = 0;
};

// Which pad plays which player. A pad is known by the host's handle while it
// is connected, and by its identity (what stays the same when it is plugged
// in again: for SDL its GUID and serial) across connections.
class PadSlots {
public:
    // A pad came; its player (1 or 2), or 0 while both players have a pad.
    // It gets back the player it had before; else the first player that
    // never had a pad; else the first player whose pad is gone.
    int connect(int handle, const std::string& identity);
    // A pad went; a pad that waits for a player takes its place at once, so
    // that no player is left without input while a pad is there.
    void disconnect(int handle);
    // The player of a connected pad, 0 for one that waits or is unknown.
    int playerOf(int handle) const;

private:
    struct Slot {
        std::string identity;  // empty: never had a pad
        int handle = 0;
        bool connected = false;
    };
    struct Waiting {
        int handle = 0;
        std::string identity;
    };

    int take(std::size_t slot, int handle, const std::string& identity);

    std::array<Slot, 2> slots_{};
    std::vector<Waiting> waiting_;
};

// Every pad of a host: which player each plays and what its inputs give.
class Pads {
public:
    int connect(int handle, const std::string& identity);
    void disconnect(int handle);
    int playerOf(int handle) const { return slots_.playerOf(handle); }

    // An input went down (a button, a D-pad or hat direction): its key for
    // the pad's player.
    std::optional<KeyPress> keyForPress(int handle, PadInput input) const;
    // The pad's stick moved (-1 to 1; see Stick): the key of a direction it
    // crossed into. A waiting pad's stick is followed too, so that it gives
    // no stale key once it gets a player.
    std::optional<KeyPress> stickMoved(int handle, float x, float y);
    std::optional<KeyPress> stickMovedX(int handle, float x);
    std::optional<KeyPress> stickMovedY(int handle, float y);

private:
    struct PadStick {
        int handle = 0;
        Stick stick;
    };
    Stick& stickOf(int handle);
    std::optional<KeyPress> keyOf(int handle, std::optional<PadInput> input) const;

    PadSlots slots_;
    std::vector<PadStick> sticks_;
};

}  // namespace quendrafel
