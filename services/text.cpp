#include "services/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "services/font.hpp"
#include "services/numbers.hpp"
#include "services/program_end.hpp"
#include "services/screen.hpp"

namespace quendrafel {

namespace {

constexpr int kCellHeight = kTextCellHeight;
constexpr int kPrintZone = 14;
// Rows 1 to 29 scroll; row 30 stays where it is.
constexpr int kScrollRows = 29;

// Where glyph line `line` (0 to 7) sits in a word loaded from eight lines.
constexpr int lineShift(int line) { return std::endian::native == std::endian::little ? 8 * line : 56 - 8 * line; }

TextCursor cursor;

// What the text grid last wrote into each cell, so that a text written again
// (the status line, every frame) draws only the cells that change. Valid for
// cells whose bit is set in `known`, in rows whose bit screen.textRowsKept
// still holds: graphics drawn over a row clear that.
struct CellRow {
    std::array<char, kTextColumns + 8> codes{};  // spare bytes for eight at a time
    std::uint64_t known[2] = {};                 // bit c: column c + 1
};
std::array<CellRow, kTextRows> cells;

// The cells of `row` (1 to 30), forgotten if graphics went over them.
CellRow& cellRow(int row) {
    const std::uint32_t bit = std::uint32_t{1} << (row - 1);
    CellRow& cell_row = cells[static_cast<std::size_t>(row - 1)];
    if ((screen.textRowsKept & bit) == 0) {
        cell_row.known[0] = 0;
        cell_row.known[1] = 0;
        screen.textRowsKept |= bit;
    }
    return cell_row;
}

// Bits first..end - 1 of the 128 bits that word `word` (0 or 1) holds 64 of.
std::uint64_t columnBits(std::size_t first, std::size_t end, std::size_t word) {
    const auto from = [word](std::size_t c) -> std::uint64_t {
        const std::size_t bit = std::clamp<std::size_t>(c, 64 * word, 64 * word + 64) - 64 * word;
        return bit == 64 ? 0 : ~std::uint64_t{0} << bit;
    };
    return from(first) & ~from(end);
}

bool allKnown(const CellRow& row, std::size_t first, std::size_t count) {
    for (std::size_t word = 0; word < 2; ++word) {
        const std::uint64_t wanted = columnBits(first, first + count, word);
        if ((row.known[word] & wanted) != wanted) {
            return false;
        }
    }
    return true;
}

std::uint64_t eightCodes(const char* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

void drawGlyph(std::uint8_t* cell, char code) {
    // Each glyph in two loads of eight lines, so that the sixteen stores,
    // which may alias anything, force no reloads.
    std::uint64_t upper = 0;
    std::uint64_t lower = 0;
    const auto& glyph = kFont8x16[static_cast<unsigned char>(code)];
    std::memcpy(&upper, glyph.data(), 8);
    std::memcpy(&lower, glyph.data() + 8, 8);
    for (int line = 0; line < 8; ++line) {
        cell[line * kScreenRowBytes] = static_cast<std::uint8_t>(upper >> lineShift(line));
        cell[(line + 8) * kScreenRowBytes] = static_cast<std::uint8_t>(lower >> lineShift(line));
    }
}

void scrollUp() {
    constexpr int kScrolledBytes = (kScrollRows - 1) * kCellHeight * kScreenRowBytes;
    std::memmove(screen.row(0), screen.row(kCellHeight), kScrolledBytes);
    std::memset(screen.row((kScrollRows - 1) * kCellHeight), 0, kCellHeight * kScreenRowBytes);
    screen.markChanged(0, kScrollRows * kCellHeight - 1);
    // The cells move up with their pixels; the new row 29 is blank, not text.
    std::move(cells.begin() + 1, cells.begin() + kScrollRows, cells.begin());
    cells[kScrollRows - 1] = CellRow{};
    constexpr std::uint32_t kScrolled = (std::uint32_t{1} << kScrollRows) - 1;
    const std::uint32_t kept = screen.textRowsKept;
    screen.textRowsKept =
        (kept & ~kScrolled) | ((kept >> 1) & (kScrolled >> 1)) | (std::uint32_t{1} << (kScrollRows - 1));
}

// Writes characters that all fit on the cursor's row, then moves the cursor
// past them: one change mark and one cursor step for the whole run.
void writeRun(std::string_view codes) {
    const int top = (cursor.row - 1) * kCellHeight;
    std::uint8_t* first = screen.row(top) + (cursor.column - 1);
    const std::size_t count = codes.size();
    const auto column = static_cast<std::size_t>(cursor.column - 1);
    CellRow& row = cellRow(cursor.row);
    char* const kept = row.codes.data() + column;
    std::size_t i = 0;
    bool drawn = false;
    if (allKnown(row, column, count)) {
        // The usual case: compare eight cells at a time, draw what differs.
        for (; i + 8 <= count; i += 8) {
            // The bytes that differ, one at a time, lowest address first.
            std::uint64_t differ = eightCodes(codes.data() + i) ^ eightCodes(kept + i);
            while (differ != 0) {
                const auto byte =
                    static_cast<std::size_t>(std::endian::native == std::endian::little ? std::countr_zero(differ) / 8
                                                                                        : std::countl_zero(differ) / 8);
                drawGlyph(first + i + byte, codes[i + byte]);
                kept[i + byte] = codes[i + byte];
                drawn = true;
                differ &= std::endian::native == std::endian::little ? ~(std::uint64_t{0xFF} << (8 * byte))
                                                                     : ~(std::uint64_t{0xFF} << (56 - 8 * byte));
            }
        }
        for (; i < count; ++i) {
            if (codes[i] != kept[i]) {
                drawGlyph(first + i, codes[i]);
                kept[i] = codes[i];
                drawn = true;
            }
        }
    } else {
        for (; i < count; ++i) {
            drawGlyph(first + i, codes[i]);
            kept[i] = codes[i];
        }
        row.known[0] |= columnBits(column, column + count, 0);
        row.known[1] |= columnBits(column, column + count, 1);
        drawn = count != 0;
    }
    // A written text counts as shown even where no cell changed.
    if (drawn) {
        screen.markChanged(top, top + kCellHeight - 1);
    } else {
        screen.markWritten(top, top + kCellHeight - 1);
    }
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
