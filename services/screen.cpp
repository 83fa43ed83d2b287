#include "services/screen.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "services/numbers.hpp"
#include "services/program_end.hpp"
#include "services/text.hpp"

namespace quendrafel {

Screen screen;

namespace {

bool onScreen(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// Screen rows are big-endian bit strings; a word holds 64 pixels from p on.
std::uint64_t loadWord(const std::uint8_t* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return std::endian::native == std::endian::little ? __builtin_bswap64(w) : w;
}

void storeWord(std::uint8_t* p, std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) {
        w = __builtin_bswap64(w);
    }
    std::memcpy(p, &w, sizeof w);
}

// The leftmost `count` bits of a word (1 to 56).
std::uint64_t topBits(int count) { return ~(~std::uint64_t{0} >> count); }

// Images move in chunks of 56 pixels: with any bit offset 0 to 7 a chunk fits
// in one 64-bit word of the screen row, so a craft's row is a single chunk.
constexpr int kChunkPixels = 56;

}  // namespace

void setGraphicsMode() { clearScreen(); }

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
            row[x / 8] =
                set ? static_cast<std::uint8_t>(row[x / 8] | mask) : static_cast<std::uint8_t>(row[x / 8] & ~mask);
            x += count;
        }
    }
    screen.markChanged(top, bottom);
}

Image captureImage(float x1, float y1, float x2, float y2, std::source_location where) {
    int left = roundToInteger(x1);
    int right = roundToInteger(x2);
    int top = roundToInteger(y1);
    int bottom = roundToInteger(y2);
    if (!onScreen(left, top) || !onScreen(right, bottom)) {
        fatalError(kIllegalFunctionCall, where);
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
    // Chunk by chunk, then row by row, with what a chunk needs worked out
    // once: a craft's image is one chunk wide.
    const int width = image.width;
    const int height = image.height;
    const int shift = left % 8;
    std::uint8_t* const rows = image.rows.data();
    for (int done = 0; done < width; done += kChunkPixels) {
        const int count = std::min(kChunkPixels, width - done);
        const int bytes = (count + 7) / 8;
        const std::uint64_t keep = topBits(count);
        const std::uint8_t* source = screen.row(top) + left / 8 + done / 8;
        std::uint8_t* target = rows + done / 8;
        for (int y = 0; y < height; ++y, source += kScreenRowBytes, target += row_bytes) {
            const std::uint64_t bits = (loadWord(source) << shift) & keep;
            for (int b = 0; b < bytes; ++b) {
                target[b] = static_cast<std::uint8_t>(bits >> (56 - 8 * b));
            }
        }
    }
    return image;
}

void drawImage(float x, float y, const Image& image, DrawMode mode, std::source_location where) {
    const int left = roundToInteger(x);
    const int top = roundToInteger(y);
    if (image.width == 0 || image.height == 0 || !onScreen(left, top) ||
        !onScreen(left + image.width - 1, top + image.height - 1)) {
        fatalError(kIllegalFunctionCall, where);
    }
    const int width = image.width;
    const int height = image.height;
    const int row_bytes = image.rowBytes();
    const int shift = left % 8;
    const std::uint8_t* const rows = image.rows.data();
    const bool exclusive_or = mode == DrawMode::Xor;
    for (int done = 0; done < width; done += kChunkPixels) {
        const int count = std::min(kChunkPixels, width - done);
        const int bytes = (count + 7) / 8;
        const std::uint64_t keep = topBits(count);
        const std::uint64_t covered = keep >> shift;
        const std::uint8_t* source = rows + done / 8;
        std::uint8_t* target = screen.row(top) + left / 8 + done / 8;
        for (int y = 0; y < height; ++y, source += row_bytes, target += kScreenRowBytes) {
            std::uint64_t chunk = 0;
            for (int b = 0; b < bytes; ++b) {
                chunk |= std::uint64_t{source[b]} << (56 - 8 * b);
            }
            chunk = (chunk & keep) >> shift;
            const std::uint64_t old = loadWord(target);
            storeWord(target, exclusive_or ? old ^ chunk : (old & ~covered) | chunk);
        }
    }
    screen.markChanged(top, top + image.height - 1);
}

}  // namespace quendrafel
