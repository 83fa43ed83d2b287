// A held key repeats as a PC keyboard repeated it, not as the desktop does.
// A desktop repeats 25 to 33 times a second, faster than the game takes keys
// (two a frame, about 18 a second), so a key held for a few seconds would fill
// the key queue and make the next press late or lost. The PC keyboard's
// power-on typematic setting repeats slower than that, so holding a key there
// never delays the next one. The hosts drop the desktop's own repeats and ask
// this one, from their own clock.
//
// As on a PC, only the last key pressed repeats: pressing another key (a
// modifier too) makes it the repeating one, and letting go of it ends the
// repeat even when others are still held. A repeat gives what the press gave.
// Plain code, without SDL or the browser, so that a virtual clock tests it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "services/pc_keys.hpp"

namespace quendrafel {

// The keyboard's power-on typematic setting: the first repeat 500 ms after
// the press, then 10.9 a second, a period of (8 + 3) x 2 x 4.17 ms = 91.74 ms
// in the keyboard's own terms.
inline constexpr std::uint64_t kTypematicDelay_us = 500000;
inline constexpr std::uint64_t kTypematicPeriod_us = 91740;

class KeyRepeater {
public:
    // At most this many codes a press (a key-down's code, or the characters
    // that its text brought); more are not repeated.
    static constexpr std::size_t kMaxCodes = 4;
    static constexpr std::uint64_t kNever = UINT64_MAX;

    // `key` (the host's name for the physical key) went down at `at_us`; it
    // is now the key that repeats, with no codes until addCode gives some.
    void pressed(std::uint32_t key, std::uint64_t at_us) {
        held_ = true;
        key_ = key;
        pressedAt_us_ = at_us;
        repeats_ = 0;
        codeCount_ = 0;
    }

    // A code that the press of the repeating key gave, in order.
    void addCode(KeyPress code) {
        if (held_ && codeCount_ < kMaxCodes) {
            codes_[codeCount_++] = code;
        }
    }

    // The press's codes were replaced (AltGr's character for the PC's code).
    void clearCodes() { codeCount_ = 0; }

    void released(std::uint32_t key) {
        if (held_ && key == key_) {
            held_ = false;
        }
    }

    // Every key is up, as far as the host can tell (the window lost the focus).
    void stop() { held_ = false; }

    // When the next repeat is due; kNever when none is.
    std::uint64_t nextRepeat_us() const {
        if (!held_ || codeCount_ == 0) {
            return kNever;
        }
        return pressedAt_us_ + kTypematicDelay_us + repeats_ * kTypematicPeriod_us;
    }

    // Gives every code of every repeat due at or before now_us, oldest first.
    // Each repeat's time follows from the press, so late calls never drift.
    template <typename Give>
    void repeatsUntil(std::uint64_t now_us, Give&& give) {
        for (std::uint64_t due = nextRepeat_us(); due != kNever && due <= now_us; due = nextRepeat_us()) {
            ++repeats_;
            for (std::size_t i = 0; i < codeCount_; ++i) {
                give(codes_[i]);
            }
        }
    }

private:
    bool held_ = false;
    std::uint32_t key_ = 0;
    std::uint64_t pressedAt_us_ = 0;
    std::uint64_t repeats_ = 0;
    std::array<KeyPress, kMaxCodes> codes_{};
    std::size_t codeCount_ = 0;
};

}  // namespace quendrafel
