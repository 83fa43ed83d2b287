// The 80 x 30 text grid over the graphics screen: opaque 8 x 16 cells, a
// cursor, print zones of 14 columns and a scroll that spares row 30.
#pragma once

#include <string>
#include <string_view>

#include "services/program_end.hpp"

namespace quendrafel {

inline constexpr int kTextRows = 30;
inline constexpr int kTextColumns = 80;

void setTextCursor(float row, float column, std::source_location where = std::source_location::current());
void printText(std::string_view text);
void printNumber(float value);
void nextPrintZone();
void endLine();

// Row 1, column 1, as after clearing the screen.
void homeTextCursor();

struct TextCursor {
    int row = 1;
    int column = 1;
};
TextCursor textCursor();

}  // namespace quendrafel
