#include "services/text.hpp"

#include <cstring>

#include "services/font.hpp"
#include "services/numbers.hpp"
#include "services/program_end.hpp"
#include "services/screen.hpp"

namespace quendrafel {

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kPrintZone = 14;
// Rows 1 to 29 scroll; row 30 stays where it is.
constexpr int kScrollRows = 29;

TextCursor cursor;

void scrollUp() {
    constexpr int kScrolledBytes = (kScrollRows - 1) * kCellHeight * kScreenRowBytes;
    std::memmove(screen.row(0), screen.row(kCellHeight), kScrolledBytes);
    std::memset(screen.row((kScrollRows - 1) * kCellHeight), 0, kCellHeight * kScreenRowBytes);
    screen.markChanged(0, kScrollRows * kCellHeight - 1);
}

void writeCharacter(unsigned char code) {
    const auto& glyph = kFont8x16[code];
    const int top = (cursor.row - 1) * kCellHeight;
    std::uint8_t* cell = screen.row(top) + (cursor.column - 1);
    for (int line = 0; line < kCellHeight; ++line) {
        cell[line * kScreenRowBytes] = glyph[static_cast<std::size_t>(line)];
    }
    screen.markChanged(top, top + kCellHeight - 1);
    if (++cursor.column > kTextColumns) {
        endLine();
    }
}

}  // namespace

void homeTextCursor() { cursor = TextCursor{}; }

TextCursor textCursor() { return cursor; }

void setTextCursor(float row, float column) {
    const int r = roundToInteger(row);
    const int c = roundToInteger(column);
    if (r < 1 || r > kTextRows || c < 1 || c > kTextColumns) {
        fatalError(kIllegalFunctionCall);
    }
    cursor = TextCursor{r, c};
}

void printText(std::string_view text) {
    // A text that fits on one line is not split across two.
    const auto length = static_cast<int>(text.size());
    if (text.size() <= kTextColumns && cursor.column + length - 1 > kTextColumns) {
        endLine();
    }
    for (const char c : text) {
        writeCharacter(static_cast<unsigned char>(c));
    }
}

void printNumber(float value) { printText(numberText(value) + ' '); }

void nextPrintZone() {
    const int p = cursor.column - 1;
    const int k = kPrintZone - p % kPrintZone;
    if (p + k + kPrintZone >= kTextColumns) {
        endLine();
        return;
    }
    for (int i = 0; i < k; ++i) {
        writeCharacter(' ');
    }
}

void endLine() {
    if (cursor.row >= kScrollRows) {
        scrollUp();
        cursor = TextCursor{kScrollRows, 1};
    } else {
        cursor = TextCursor{cursor.row + 1, 1};
    }
}

}  // namespace quendrafel
