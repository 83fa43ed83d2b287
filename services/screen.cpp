#include "services/screen.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "services/numbers.hpp"
#include "services/program_end.hpp"
#include "services/text.hpp"

namespace quendrafel {

Screen screen;

namespace {

bool onScreen(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// A screen row is a bit string in memory order, the leftmost pixel in the top
// bit of byte 0. The blits hold eight of its bytes in a word whose byte i is
// the row's byte i, and shift the string within that order, so no byte is
// ever swapped (WebAssembly has no instruction for it).
std::uint64_t loadBytes(const std::uint8_t* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) {
        w = __builtin_bswap64(w);
    }
    return w;
}

void storeBytes(std::uint8_t* p, std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::big) {
        w = __builtin_bswap64(w);
    }
    std::memcpy(p, &w, sizeof w);
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101;

// The bit string moved `shift` pixels (0 to 7) to the right: each byte's bits
// go down, and the low bits of the byte before come in at the top.
struct RightShift {
    int shift;
    std::uint64_t stay;  // in every byte, the bits a byte keeps of its own
    explicit RightShift(int s) : shift(s), stay(kEveryByte * (0xFFU >> s)) {}
    std::uint64_t operator()(std::uint64_t w) const { return ((w >> shift) & stay) | ((w << (16 - shift)) & ~stay); }
};

// The same to the left: the top bits of the byte after come in at the bottom.
struct LeftShift {
    int shift;
    std::uint64_t stay;
    explicit LeftShift(int s) : shift(s), stay(kEveryByte * ((0xFFU << s) & 0xFFU)) {}
    std::uint64_t operator()(std::uint64_t w) const { return ((w << shift) & stay) | ((w >> (16 - shift)) & ~stay); }
};

// The first `count` pixels (0 to 56) of a word in memory order.
constexpr std::array<std::uint64_t, 57> kFirstPixels = [] {
    std::array<std::uint64_t, 57> masks{};
    for (int count = 0; count <= 56; ++count) {
        const int whole = count / 8;
        const std::uint64_t full = (std::uint64_t{1} << (8 * whole)) - 1;
        masks[static_cast<std::size_t>(count)] =
            full | (std::uint64_t{(0xFF00U >> (count % 8)) & 0xFFU} << (8 * whole));
    }
    return masks;
}();

std::uint64_t firstPixels(int count) { return kFirstPixels[static_cast<std::size_t>(count)]; }

// Images move in chunks of 56 pixels: with any bit offset 0 to 7 a chunk fits
// in one 64-bit word of the screen row, so a craft's row is a single chunk.
constexpr int kChunkPixels = 56;

// One chunk column of the screen under an image, row by row: the screen
// words masked to the pixels the image covers.
void captureChunk(const std::uint8_t* source, std::uint64_t* words, int height, std::uint64_t covered) {
#pragma GCC unroll 4
    for (int y = 0; y < height; ++y) {
        words[y] = loadBytes(source + y * kScreenRowBytes) & covered;
    }
}

// One chunk column of an image's rows (`bytes` bytes of each) moved by
// `shift` pixels, as the screen words (in memory order) that cover it.
void shiftChunk(const std::uint8_t* source, int sourceStride, int bytes, std::uint64_t* target, int height, int shift,
                std::uint64_t keep) {
    const RightShift moved(shift);
    for (int y = 0; y < height; ++y, source += sourceStride) {
        std::uint64_t chunk = 0;
        for (int b = 0; b < bytes; ++b) {
            chunk |= std::uint64_t{source[b]} << (8 * b);
        }
        target[y] = moved(chunk & keep);
    }
}

// The way back: one chunk column of screen words at offset `shift` as the
// image's rows.
void unshiftChunk(const std::uint64_t* source, std::uint8_t* target, int targetStride, int bytes, int height, int shift,
                  std::uint64_t keep) {
    const LeftShift moved(shift);
    for (int y = 0; y < height; ++y, target += targetStride) {
        const std::uint64_t bits = moved(source[y]) & keep;
        for (int b = 0; b < bytes; ++b) {
            target[b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
}

int chunksOf(int width) { return (width + kChunkPixels - 1) / kChunkPixels; }

}  // namespace

struct Image::ScreenWords {
    int width = 0;
    int chunks = 0;
    int height = 0;
    unsigned madeShifts = 0;  // bit s: the words for offset s are made
    int capturedShift = 0;    // the offset a capture made its words at
    // Offset by offset, chunk by chunk, row by row.
    std::vector<std::uint64_t> words;

    std::uint64_t* at(int shift, int chunk) {
        return words.data() + static_cast<std::size_t>((shift * chunks + chunk) * height);
    }
};

// What the screen keeps inside an image.
struct ImageAccess {
    static std::shared_ptr<Image::ScreenWords>& words(const Image& image) { return image.screenWords_; }
    // A capture leaves only its words: the rows are made when asked for.
    static void captured(Image& image) { image.rowsMade_ = false; }
};

namespace {

// The words kept for the image, if they were made for its size.
Image::ScreenWords* fittingWords(const Image& image) {
    Image::ScreenWords* kept = ImageAccess::words(image).get();
    return kept != nullptr && kept->width == image.width && kept->height == image.height ? kept : nullptr;
}

// Empty words for the image's size; never changes words that a copy of the
// image shares.
Image::ScreenWords& remadeWords(const Image& image) {
    auto& kept = ImageAccess::words(image);
    if (!kept || kept.use_count() > 1) {
        kept = std::make_shared<Image::ScreenWords>();
    }
    const int chunks = chunksOf(image.width);
    kept->width = image.width;
    kept->chunks = chunks;
    kept->height = image.height;
    kept->madeShifts = 0;
    kept->words.resize(static_cast<std::size_t>(8 * chunks * image.height));
    return *kept;
}

// The same, inline for the usual case: words of the right size, not shared.
inline Image::ScreenWords& freshWords(const Image& image) {
    Image::ScreenWords* kept = fittingWords(image);
    if (kept != nullptr && ImageAccess::words(image).use_count() == 1) [[likely]] {
        kept->madeShifts = 0;
        return *kept;
    }
    return remadeWords(image);
}

// The part of the screen words that chunk `chunk` of an image `width` wide
// covers at offset `shift`.
std::uint64_t coveredBy(int width, int chunk, int shift) {
    return RightShift(shift)(firstPixels(std::min(kChunkPixels, width - chunk * kChunkPixels)));
}

}  // namespace

void setGraphicsMode() { clearScreen(); }

void clearScreen() {
    screen.bits.fill(0);
    screen.drawnOver(0, kScreenHeight - 1);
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
    screen.drawnOver(py, py);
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
    screen.drawnOver(top, bottom);
}

Image captureImage(float x1, float y1, float x2, float y2, std::source_location where) {
    Image image;
    captureImage(x1, y1, x2, y2, image, where);
    return image;
}

void captureImage(float x1, float y1, float x2, float y2, Image& into, std::source_location where) {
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
    into.width = static_cast<std::uint16_t>(right - left + 1);
    into.height = static_cast<std::uint16_t>(bottom - top + 1);
    const int width = into.width;
    const int shift = left % 8;
    // Drawn back at the same offset (a craft's background is), the words are
    // the screen's own, masked; the rows are made from them only if asked
    // for (a background never is).
    Image::ScreenWords& words = freshWords(into);
    for (int chunk = 0; chunk < words.chunks; ++chunk) {
        const int done = chunk * kChunkPixels;
        captureChunk(screen.row(top) + left / 8 + done / 8, words.at(shift, chunk), into.height,
                     coveredBy(width, chunk, shift));
    }
    words.madeShifts = 1U << shift;
    words.capturedShift = shift;
    ImageAccess::captured(into);
}

void Image::makeRows() const {
    // The rows as the capture found them, at the size it captured.
    ScreenWords& words = *screenWords_;
    const int row_bytes = (words.width + 7) / 8;
    rows_.assign(static_cast<std::size_t>(row_bytes * words.height), 0);
    for (int chunk = 0; chunk < words.chunks; ++chunk) {
        const int count = std::min(kChunkPixels, words.width - chunk * kChunkPixels);
        unshiftChunk(words.at(words.capturedShift, chunk), rows_.data() + chunk * (kChunkPixels / 8), row_bytes,
                     (count + 7) / 8, words.height, words.capturedShift, firstPixels(count));
    }
    rowsMade_ = true;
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
    const int shift = left % 8;
    Image::ScreenWords* fitting = fittingWords(image);
    if (fitting == nullptr) {
        (void)image.rows();  // made from the old words before they go
    }
    Image::ScreenWords& words = fitting != nullptr ? *fitting : remadeWords(image);
    if ((words.madeShifts & (1U << shift)) == 0) {
        const std::vector<std::uint8_t>& rows = image.rows();
        for (int chunk = 0; chunk < words.chunks; ++chunk) {
            const int count = std::min(kChunkPixels, width - chunk * kChunkPixels);
            shiftChunk(rows.data() + chunk * (kChunkPixels / 8), image.rowBytes(), (count + 7) / 8,
                       words.at(shift, chunk), height, shift, firstPixels(count));
        }
        words.madeShifts |= 1U << shift;
    }
    for (int chunk = 0; chunk < words.chunks; ++chunk) {
        const std::uint64_t covered = coveredBy(width, chunk, shift);
        const std::uint64_t* source = words.at(shift, chunk);
        std::uint8_t* target = screen.row(top) + left / 8 + chunk * (kChunkPixels / 8);
        if (mode == DrawMode::Xor) {
#pragma GCC unroll 4
            for (int row = 0; row < height; ++row, target += kScreenRowBytes) {
                storeBytes(target, loadBytes(target) ^ source[row]);
            }
        } else {
#pragma GCC unroll 4
            for (int row = 0; row < height; ++row, target += kScreenRowBytes) {
                storeBytes(target, (loadBytes(target) & ~covered) | source[row]);
            }
        }
    }
    screen.drawnOver(top, top + height - 1);
}

}  // namespace quendrafel
