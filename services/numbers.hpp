// How numbers cross into the services: game quantities are floats, the screen
// wants integers, and the status line wants their text form.
#pragma once

#include <string>

namespace quendrafel {

// Nearest integer, a tie going to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Values beyond the int range saturate; they are far off any screen.
int roundToInteger(float value);

// A colour number keeps only its lowest bit: even -> 0, odd (and -1) -> 1.
int colourBit(float colour);

// The text form of a number: 7 significant digits, a leading blank or "-",
// no trailing blank (" 7", "-3", " .05", " 1E+7").
std::string numberText(float value);

}  // namespace quendrafel
