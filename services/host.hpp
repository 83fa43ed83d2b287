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

// Rows come in bands of 16, the height of a text row: the finest grain at
// which the screen says what changed.
inline constexpr int kBandRows = 16;

// Bits first / 16 to last / 16: the bands that rows first..last touch.
constexpr std::uint32_t bandsOf(int first, int last) {
    return ((std::uint32_t{2} << (last / kBandRows)) - 1) & ~((std::uint32_t{1} << (first / kBandRows)) - 1);
}

// The finished one-bit picture: 480 rows of 80 bytes, leftmost pixel in the
// most significant bit. Only rows first_changed_row..last_changed_row can
// differ from the previous picture handed over (an empty range when nothing
// changed), and of those only the ones in a band whose bit is set in
// changedBands.
struct Picture {
    const std::uint8_t* rows = nullptr;
    int firstChangedRow = 0;
    int lastChangedRow = kScreenHeight - 1;
    std::uint32_t changedBands = ~std::uint32_t{0};
};

// Calls each(first, last) for every run of rows that may have changed, top
// to bottom, so that a host copies or converts only those.
template <typename Each>
void forEachChangedRun(const Picture& picture, Each&& each) {
    const int first = picture.firstChangedRow < 0 ? 0 : picture.firstChangedRow;
    const int last = picture.lastChangedRow > kScreenHeight - 1 ? kScreenHeight - 1 : picture.lastChangedRow;
    for (int band = first / kBandRows; band <= last / kBandRows && first <= last;) {
        if (((picture.changedBands >> band) & 1U) == 0) {
            ++band;
            continue;
        }
        const int run_begin = band;
        while (band <= last / kBandRows && ((picture.changedBands >> band) & 1U) != 0) {
            ++band;
        }
        const int top = run_begin * kBandRows < first ? first : run_begin * kBandRows;
        const int bottom = band * kBandRows - 1 > last ? last : band * kBandRows - 1;
        each(top, bottom);
    }
}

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
