#include "services/screen.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "services/numbers.hpp"
#include "services/program_end.hpp"
#include "services/text.hpp"

namespace quendrafel {

Screen screen;

namespace {

bool onScreen(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

std::uint32_t loadWord(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void storeWord(std::uint8_t* p, std::uint32_t w) {
    p[0] = static_cast<std::uint8_t>(w >> 24);
    p[1] = static_cast<std::uint8_t>(w >> 16);
    p[2] = static_cast<std::uint8_t>(w >> 8);
    p[3] = static_cast<std::uint8_t>(w);
}

std::uint32_t topBits(int count) { return count >= 32 ? 0xFFFFFFFFU : ~(0xFFFFFFFFU >> count); }

// Images move in chunks of 24 pixels: with any bit offset 0 to 7 a chunk fits
// in one 32-bit word of the screen row.
constexpr int kChunkPixels = 24;

}  // namespace

void setGraphicsMode() {
    clearScreen();
}

void clearScreen() {
    screen.bits.fill(0);
    screen.markChanged(0, kScreenHeight - 1);
    homeTextCursor();
}

void setPixel(float x, float y, float colour) {
    const int px = roundToInteger(x);
    const int py = roundToInteger(y);
    if (!onScreen(px, py)) {
        return;
    }
    const auto mask = static_cast<std::uint8_t>(0x80U >> (px % 8));
    std::uint8_t& byte = screen.row(py)[px / 8];
    byte = colourBit(colour) != 0 ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
    screen.markChanged(py, py);
}

void drawBox(float x1, float y1, float x2, float y2, float colour) {
    int left = roundToInteger(x1);
    int right = roundToInteger(x2);
    int top = roundToInteger(y1);
    int bottom = roundToInteger(y2);
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    // A box starting off the left or right edge is dropped whole; the other
    // edges clip.
    if (left < 0 || left >= kScreenWidth) {
        return;
    }
    right = std::min(right, kScreenWidth - 1);
    top = std::max(top, 0);
    bottom = std::min(bottom, kScreenHeight - 1);
    if (top > bottom) {
        return;
    }
    const bool set = colourBit(colour) != 0;
    for (int y = top; y <= bottom; ++y) {
        std::uint8_t* row = screen.row(y);
        for (int x = left; x <= right;) {
            const int bit = x % 8;
            const int count = std::min(8 - bit, right - x + 1);
            const auto mask = static_cast<std::uint8_t>((0xFFU >> bit) & ~(0xFFU >> (bit + count)));
            row[x / 8] = set ? static_cast<std::uint8_t>(row[x / 8] | mask) : static_cast<std::uint8_t>(row[x / 8] & ~mask);
            x += count;
        }
    }
    screen.markChanged(top, bottom);
}

Image captureImage(float x1, float y1, float x2, float y2) {
    int left = roundToInteger(x1);
    int right = roundToInteger(x2);
    int top = roundToInteger(y1);
    int bottom = roundToInteger(y2);
    if (!onScreen(left, top) || !onScreen(right, bottom)) {
        fatalError(kIllegalFunctionCall);
    }
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    Image image;
    image.width = static_cast<std::uint16_t>(right - left + 1);
    image.height = static_cast<std::uint16_t>(bottom - top + 1);
    const int row_bytes = image.rowBytes();
    image.rows.assign(static_cast<std::size_t>(row_bytes * image.height), 0);
    const int shift = left % 8;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* source = screen.row(top + y) + left / 8;
        std::uint8_t* target = image.rows.data() + y * row_bytes;
        for (int done = 0; done < image.width; done += kChunkPixels) {
            const int count = std::min(kChunkPixels, image.width - done);
            const std::uint32_t bits = (loadWord(source + done / 8) << shift) & topBits(count);
            const int bytes = (count + 7) / 8;
            for (int b = 0; b < bytes; ++b) {
                target[done / 8 + b] = static_cast<std::uint8_t>(bits >> (24 - 8 * b));
            }
        }
    }
    return image;
}

void drawImage(float x, float y, const Image& image, DrawMode mode) {
    const int left = roundToInteger(x);
    const int top = roundToInteger(y);
    if (image.width == 0 || image.height == 0 || !onScreen(left, top) ||
        !onScreen(left + image.width - 1, top + image.height - 1)) {
        fatalError(kIllegalFunctionCall);
    }
    const int row_bytes = image.rowBytes();
    const int shift = left % 8;
    for (int y_in = 0; y_in < image.height; ++y_in) {
        std::uint8_t* target = screen.row(top + y_in) + left / 8;
        const std::uint8_t* source = image.rows.data() + y_in * row_bytes;
        for (int done = 0; done < image.width; done += kChunkPixels) {
            const int count = std::min(kChunkPixels, image.width - done);
            std::uint32_t chunk = 0;
            const int bytes = (count + 7) / 8;
            for (int b = 0; b < bytes; ++b) {
                chunk |= std::uint32_t{source[done / 8 + b]} << (24 - 8 * b);
            }
            const std::uint32_t mask = topBits(count) >> shift;
            chunk = (chunk & topBits(count)) >> shift;
            std::uint8_t* word = target + done / 8;
            const std::uint32_t old = loadWord(word);
            storeWord(word, mode == DrawMode::Xor ? old ^ chunk : (old & ~mask) | chunk);
        }
    }
    screen.markChanged(top, top + image.height - 1);
}

}  // namespace quendrafel
