/*
 * Converts sprite files to text pictures and back. Files run column by column and pictures row by
 * row, so both directions swap the axes through the same k / 20, k % 20 split. Building goes from
 * text through the grid reader to 400 bytes; showing goes from bytes to a pixel array, optionally
 * marked, then to text with notes. No state is kept between calls.
 */
#include "tools/maker/sprite_map.hpp"

#include <optional>
#include <vector>

#include "tools/maker/char_grid.hpp"

namespace quendrafel::maker {

namespace {

constexpr GridShape kPictureShape{kSpriteSide, kSpriteSide, "sprite", ". #"};

std::optional<int> pixelValueOf(char symbol) {
    if (symbol == '.') {
        return 0;
    }
    if (symbol == '#') {
        return 1;
    }
    return std::nullopt;
}

}  // namespace

SpritePixels spriteFromBytes(std::string_view bytes) {
    SpritePixels pixels{};
    for (int k = 0; k < kSpriteBytes; ++k) {
        // Past the end the game reads -1, whose lowest bit is 1.
        const int value = static_cast<std::size_t>(k) < bytes.size()
                              ? static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)])
                              : -1;
        // The array is indexed row first: byte 47 is x 2, y 7 and lands in pixels[7][2].
        pixels[static_cast<std::size_t>(k % kSpriteSide)][static_cast<std::size_t>(k / kSpriteSide)] = value & 1;
    }
    return pixels;
}

void addMarkingBlock(SpritePixels& pixels) {
    // Both bounds are inclusive, and pixels already set stay 1.
    for (int y = kMarkTop; y <= kMarkBottom; ++y) {
        for (int x = kMarkLeft; x <= kMarkRight; ++x) {
            pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 1;
        }
    }
}

std::string buildSpriteFile(std::string_view picture_text, std::string_view file) {
    const std::vector<int> by_row = readCharGrid(picture_text, file, kPictureShape, pixelValueOf);
    std::string bytes(kSpriteBytes, '\0');
    for (int k = 0; k < kSpriteBytes; ++k) {
        const int x = k / kSpriteSide;
        const int y = k % kSpriteSide;
        // The grid is row by row, so byte 47 (x 2, y 7) comes from by_row[7 * 20 + 2], entry 142.
        bytes[static_cast<std::size_t>(k)] = static_cast<char>(by_row[static_cast<std::size_t>(y * kSpriteSide + x)]);
    }
    return bytes;
}

std::string showSpriteFile(std::string_view bytes, bool marked, std::uint64_t file_bytes) {
    SpritePixels pixels = spriteFromBytes(bytes);
    if (marked) {
        addMarkingBlock(pixels);
    }
    std::string text;
    for (const auto& row : pixels) {
        for (const int pixel : row) {
            text += pixel != 0 ? '#' : '.';
        }
        text += '\n';
    }
    std::string notes;
    if (file_bytes < kSpriteBytes) {
        // Below 400 here, so it fits an int and is also the index of the first missing pixel: 390
        // bytes give x 19, y 10 and 10 pixels missing.
        const int k = static_cast<int>(file_bytes);
        notes += "note: the file is " + std::to_string(file_bytes) + " bytes, not " + std::to_string(kSpriteBytes) +
                 "; the " + std::to_string(kSpriteBytes - k) + " pixels from x " + std::to_string(k / kSpriteSide) +
                 ", y " + std::to_string(k % kSpriteSide) + " on are missing and drawn in colour 1 (#)\n";
    } else if (file_bytes > kSpriteBytes) {
        notes += "note: the file is " + std::to_string(file_bytes) + " bytes; the game reads only the first " +
                 std::to_string(kSpriteBytes) + "\n";
    }
    int others = 0;
    int first_other = -1;
    // Looks at the raw bytes, since the pixels keep only the lowest bit and may carry the marking
    // block. Missing bytes are not counted.
    for (int k = 0; k < kSpriteBytes && static_cast<std::size_t>(k) < bytes.size(); ++k) {
        // Unsigned, or a byte such as 200 could turn negative where char is signed and slip past
        // the test.
        const auto value = static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
        if (value > 1) {
            ++others;
            if (first_other < 0) {
                first_other = k;
            }
        }
    }
    if (others > 0) {
        const auto value = static_cast<unsigned char>(bytes[static_cast<std::size_t>(first_other)]);
        notes += "note: " + std::to_string(others) + (others == 1 ? " byte is" : " bytes are") +
                 " neither 0 nor 1 and count by their lowest bit (the first: byte " + std::to_string(value) + " at x " +
                 std::to_string(first_other / kSpriteSide) + ", y " + std::to_string(first_other % kSpriteSide) + ")\n";
    }
    if (!notes.empty()) {
        // The picture already ends its last line, so this newline leaves a blank line before the
        // notes.
        text += '\n' + notes;
    }
    return text;
}

}  // namespace quendrafel::maker
