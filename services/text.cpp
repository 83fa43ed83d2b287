#include "services/text.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "services/font.hpp"
#include "services/numbers.hpp"
#include "services/program_end.hpp"
#include "services/screen.hpp"

namespace quendrafel {

namespace {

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

// Where glyph line `line` (0 to 7) sits in a word loaded from eight lines.
constexpr int lineShift(int line) { return std::endian::native == std::endian::little ? 8 * line : 56 - 8 * line; }

// Writes characters that all fit on the cursor's row, then moves the cursor
// past them: one change mark and one cursor step for the whole run.
void writeRun(std::string_view codes) {
    const int top = (cursor.row - 1) * kCellHeight;
    std::uint8_t* first = screen.row(top) + (cursor.column - 1);
    const std::size_t count = codes.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Each glyph in two loads of eight lines, so that the sixteen stores,
        // which may alias anything, force no reloads.
        std::uint64_t upper = 0;
        std::uint64_t lower = 0;
        const auto& glyph = kFont8x16[static_cast<unsigned char>(codes[i])];
        std::memcpy(&upper, glyph.data(), 8);
        std::memcpy(&lower, glyph.data() + 8, 8);
        std::uint8_t* cell = first + i;
        for (int line = 0; line < 8; ++line) {
            cell[line * kScreenRowBytes] = static_cast<std::uint8_t>(upper >> lineShift(line));
            cell[(line + 8) * kScreenRowBytes] = static_cast<std::uint8_t>(lower >> lineShift(line));
        }
    }
    screen.markChanged(top, top + kCellHeight - 1);
    cursor.column += static_cast<int>(count);
    if (cursor.column > kTextColumns) {
        endLine();
    }
}

// Writes characters from the cursor on, going on at the next row whenever
// one passes column 80.
void writeText(std::string_view text) {
    while (!text.empty()) {
        const auto room = static_cast<std::size_t>(kTextColumns - cursor.column + 1);
        const std::size_t count = text.size() < room ? text.size() : room;
        writeRun(text.substr(0, count));
        text.remove_prefix(count);
    }
}

}  // namespace

void homeTextCursor() { cursor = TextCursor{}; }

TextCursor textCursor() { return cursor; }

void setTextCursor(float row, float column, std::source_location where) {
    const int r = roundToInteger(row);
    const int c = roundToInteger(column);
    if (r < 1 || r > kTextRows || c < 1 || c > kTextColumns) {
        fatalError(kIllegalFunctionCall, where);
    }
    cursor = TextCursor{r, c};
}

void printText(std::string_view text) {
    // A text that fits on one line is not split across two.
    const auto length = static_cast<int>(text.size());
    if (text.size() <= kTextColumns && cursor.column + length - 1 > kTextColumns) {
        endLine();
    }
    writeText(text);
}

void printNumber(float value) { printText(numberText(value) + ' '); }

void nextPrintZone() {
    const int p = cursor.column - 1;
    const int k = kPrintZone - p % kPrintZone;
    if (p + k + kPrintZone >= kTextColumns) {
        endLine();
        return;
    }
    writeText(std::string_view{"              ", static_cast<std::size_t>(k)});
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
