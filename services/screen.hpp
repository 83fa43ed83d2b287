// The 640 x 480 one-bit graphics screen and the images captured from it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "services/host.hpp"
#include "services/program_end.hpp"

namespace quendrafel {

// A captured rectangle: width and height, then packed rows, the leftmost
// pixel in the most significant bit, unused low bits of a row's last byte 0.
// It takes 4 + ceil(width / 8) x height bytes: 64 for 20 x 20, 67 for 21 x 21.
struct Image {
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    const std::vector<std::uint8_t>& rows() const {
        if (!rowsMade_) {
            makeRows();
        }
        return rows_;
    }
    // Rows made by hand (a sprite, a test's pattern): the screen words are
    // made again when the image is next drawn.
    void setRows(std::vector<std::uint8_t> rows) {
        rows_ = std::move(rows);
        rowsMade_ = true;
        screenWords_.reset();
    }
    int rowBytes() const { return (width + 7) / 8; }
    int pixel(int x, int y) const {
        return (rows()[static_cast<std::size_t>(y * rowBytes() + x / 8)] >> (7 - x % 8)) & 1;
    }

    // The image as screen words at each bit offset, made when first drawn at
    // that offset, so that drawing an image again, as a craft is every frame,
    // only stores words. A capture makes only the words at its own offset,
    // and the rows from them when they are first asked for. Only the screen
    // and setRows change the rows, so the words never need comparing with
    // them.
    struct ScreenWords;

private:
    friend struct ImageAccess;  // the screen's routines
    void makeRows() const;
    mutable std::vector<std::uint8_t> rows_;
    mutable bool rowsMade_ = true;
    mutable std::shared_ptr<ScreenWords> screenWords_;
};

enum class DrawMode { Xor, Overwrite };

void setGraphicsMode();
void clearScreen();
void setPixel(float x, float y, float colour);
void drawBox(float x1, float y1, float x2, float y2, float colour);
Image captureImage(float x1, float y1, float x2, float y2,
                   std::source_location where = std::source_location::current());
// The same into an existing image, whose storage is reused.
void captureImage(float x1, float y1, float x2, float y2, Image& into,
                  std::source_location where = std::source_location::current());
void drawImage(float x, float y, const Image& image, DrawMode mode,
               std::source_location where = std::source_location::current());

inline constexpr int kTextCellHeight = kBandRows;

// The screen's pixels, for the text grid, the host and tests.
struct Screen {
    // Spare bytes let the row routines read whole 64-bit words at the end.
    std::array<std::uint8_t, kScreenBytes + 8> bits{};
    int firstChangedRow = 0;
    int lastChangedRow = kScreenHeight - 1;
    std::uint32_t changedBands = ~std::uint32_t{0};  // as in Picture

    std::uint8_t* row(int y) { return bits.data() + y * kScreenRowBytes; }
    const std::uint8_t* row(int y) const { return bits.data() + y * kScreenRowBytes; }
    int pixel(int x, int y) const { return (row(y)[x / 8] >> (7 - x % 8)) & 1; }
    // Rows top..bottom changed.
    void markChanged(int top, int bottom) {
        changedBands |= bandsOf(top, bottom);
        markWritten(top, bottom);
    }
    // Rows top..bottom were written, perhaps with what they held: the next
    // picture is shown, but they need not be copied.
    void markWritten(int top, int bottom) {
        if (top < firstChangedRow) {
            firstChangedRow = top;
        }
        if (bottom > lastChangedRow) {
            lastChangedRow = bottom;
        }
    }
    bool changed() const { return firstChangedRow <= lastChangedRow; }
    // Graphics drew over pixel rows top..bottom: the text cells there may no
    // longer show what the text grid last wrote into them.
    void drawnOver(int top, int bottom) {
        const std::uint32_t bands = bandsOf(top, bottom);
        changedBands |= bands;
        markWritten(top, bottom);
        textRowsKept &= ~bands;
    }
    // Bit r - 1 set: every cell of text row r that the text grid wrote still
    // shows that character. Whoever writes `bits` directly clears it.
    std::uint32_t textRowsKept = 0;
    void markShown() {
        firstChangedRow = kScreenHeight;
        lastChangedRow = -1;
        changedBands = 0;
    }
};

extern Screen screen;

}  // namespace quendrafel
