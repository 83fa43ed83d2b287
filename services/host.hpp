// What a machine gives the game: a place to show the finished picture, raw key
// presses, a monotonic clock and a way to wait. Everything the game relies on
// (key texts, ticks, the key queue) is built on top of this in the services.
#pragma once

#include <cstdint>

#include "services/pc_keys.hpp"

namespace quendrafel {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kScreenRowBytes = kScreenWidth / 8;
inline constexpr int kScreenBytes = kScreenRowBytes * kScreenHeight;

// The finished one-bit picture: 480 rows of 80 bytes, leftmost pixel in the
// most significant bit. Rows first_changed_row..last_changed_row differ from
// the previous picture handed over (an empty range when nothing changed).
struct Picture {
    const std::uint8_t* rows = nullptr;
    int firstChangedRow = 0;
    int lastChangedRow = kScreenHeight - 1;
};

// Receives key presses in arrival order.
class KeySink {
public:
    virtual void acceptKey(KeyPress key) = 0;

protected:
    ~KeySink() = default;
};

class Host {
public:
    // A host that goes away stops being the services' host.
    virtual ~Host();

    virtual void present(const Picture& picture) = 0;
    // Hands every key press that has arrived since the last call to `sink`.
    // Called once for every key read the game makes.
    virtual void collectKeys(KeySink& sink) = 0;
    // Microseconds since the host started; never goes back.
    virtual std::uint64_t now_us() = 0;
    // Returns once now_us() >= deadline_us, or earlier once a quit is requested.
    virtual void sleepUntil(std::uint64_t deadline_us) = 0;
    // Returns when input may have arrived, or at deadline_us at the latest.
    virtual void waitForInput(std::uint64_t deadline_us) = 0;
    // True once the player closed the window or interrupted the program.
    virtual bool quitRequested() = 0;
    // Gives the display back (closes the window); the picture is lost.
    virtual void closeDisplay() = 0;
};

}  // namespace quendrafel
