// How numbers cross into the services: game quantities are floats, the screen
// wants integers, and the status line wants their text form.
#pragma once

#include <cmath>
#include <string>

namespace quendrafel {

// Nearest integer, a tie going to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Values beyond the int range saturate; they are far off any screen.
int roundLargeToInteger(float value);

// Inline: the screen calls it for every coordinate.
inline int roundToInteger(float value) {
    // Below 2^22, adding and taking away 1.5 x 2^23 leaves the float whole,
    // rounded to the nearest with ties to even (1.5 x 2^23 is even), in
    // two additions and no call into the maths library.
    if (std::fabs(value) < 0x1p22F) [[likely]] {
        return static_cast<int>((value + 0x1.8p23F) - 0x1.8p23F);
    }
    return roundLargeToInteger(value);
}

// The largest whole number not above `value` (std::floor, without the call
// into the maths library that it costs on a plain x86-64 build).
inline float wholeBelow(float value) {
    if (!(std::fabs(value) < 0x1p23F)) {
        return value;  // whole already, infinite or NaN
    }
    const auto truncated = static_cast<float>(static_cast<int>(value));
    if (truncated == value) {
        return value;  // keeps the sign of -0, as std::floor does
    }
    return truncated > value ? truncated - 1.0F : truncated;
}

// A colour number keeps only its lowest bit: even -> 0, odd (and -1) -> 1.
int colourBit(float colour);

// The text form of a number: 7 significant digits, a leading blank or "-",
// no trailing blank (" 7", "-3", " .05", " 1E+7").
std::string numberText(float value);
// The longest text a float can have (" 1.234567E+38" and the like).
inline constexpr int kLongestNumberText = 16;
// The same written at `out`, which has room for kLongestNumberText
// characters; returns the end. Nothing is allocated for whole numbers, so the
// status line can take it every frame.
char* writeNumberText(char* out, float value);

}  // namespace quendrafel
