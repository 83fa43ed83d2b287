// The 640 x 480 one-bit graphics screen and the images captured from it.
#pragma once

#include <array>
#include <cstdint>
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
    std::vector<std::uint8_t> rows;

    int rowBytes() const { return (width + 7) / 8; }
    int pixel(int x, int y) const {
        return (rows[static_cast<std::size_t>(y * rowBytes() + x / 8)] >> (7 - x % 8)) & 1;
    }
};

enum class DrawMode { Xor, Overwrite };

void setGraphicsMode();
void clearScreen();
void setPixel(float x, float y, float colour);
void drawBox(float x1, float y1, float x2, float y2, float colour);
Image captureImage(float x1, float y1, float x2, float y2,
                   std::source_location where = std::source_location::current());
void drawImage(float x, float y, const Image& image, DrawMode mode,
               std::source_location where = std::source_location::current());

// The screen's pixels, for the text grid, the host and tests.
struct Screen {
    // Spare bytes let the row routines read whole 64-bit words at the end.
    std::array<std::uint8_t, kScreenBytes + 8> bits{};
    int firstChangedRow = 0;
    int lastChangedRow = kScreenHeight - 1;

    std::uint8_t* row(int y) { return bits.data() + y * kScreenRowBytes; }
    const std::uint8_t* row(int y) const { return bits.data() + y * kScreenRowBytes; }
    int pixel(int x, int y) const { return (row(y)[x / 8] >> (7 - x % 8)) & 1; }
    void markChanged(int top, int bottom) {
        if (top < firstChangedRow) {
            firstChangedRow = top;
        }
        if (bottom > lastChangedRow) {
            lastChangedRow = bottom;
        }
    }
    bool changed() const { return firstChangedRow <= lastChangedRow; }
    void markShown() {
        firstChangedRow = kScreenHeight;
        lastChangedRow = -1;
    }
};

extern Screen screen;

}  // namespace quendrafel
