// How numbers cross into the services: game quantities are floats, the screen
// wants integers, and the status line wants their text form.
#pragma once

#include <cmath>
#include <limits>
#include <string>

namespace quendrafel {

// Nearest integer, a tie going to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Values beyond the int range saturate; they are far off any screen.
// Inline: the screen calls it for every coordinate.
inline int roundToInteger(float value) {
    // Adding and taking away 1.5 x 2^52 leaves a double whole, rounded to the
    // nearest with ties to even, without a call into the maths library. Every
    // float of 2^51 or more is whole already.
    double rounded = static_cast<double>(value);
    if (std::fabs(rounded) < 0x1p51) {
        rounded = (rounded + 0x1.8p52) - 0x1.8p52;
    }
    if (!(rounded > std::numeric_limits<int>::min())) {  // also catches NaN
        return std::numeric_limits<int>::min();
    }
    if (rounded >= std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(rounded);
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
// The same added to the end of `text`, which keeps its storage.
void appendNumberText(std::string& text, float value);

}  // namespace quendrafel
