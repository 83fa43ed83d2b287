// Sprite files and the text pictures that makers draw them as.
//
// A sprite file holds 20 x 20 pixels, one byte each, column by column: byte k
// is x = k / 20, y = k % 20; the lowest bit is the colour. A picture is 20
// lines (y = 0 to 19) of 20 characters (x = 0 to 19), '.' for 0, '#' for 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendrafel::maker {

inline constexpr int kSpriteSide = 20;
inline constexpr int kSpriteBytes = kSpriteSide * kSpriteSide;

// Player 2's craft is player 1's with this block filled: x 6..12, y 7..12.
inline constexpr int kMarkLeft = 6;
inline constexpr int kMarkRight = 12;
inline constexpr int kMarkTop = 7;
inline constexpr int kMarkBottom = 12;

// The pixels as the game draws a sprite file, indexed [y][x].
using SpritePixels = std::array<std::array<int, kSpriteSide>, kSpriteSide>;

SpritePixels spriteFromBytes(std::string_view bytes);
void addMarkingBlock(SpritePixels& pixels);

// A picture's text as a sprite file's 400 bytes; throws TextError naming `file`.
std::string buildSpriteFile(std::string_view picture_text, std::string_view file);

// The picture of any sprite file as the game draws it, with notes below on a
// short or long file and on bytes other than 0 and 1.
// `file_bytes` is the file's whole length, when only its start was read.
std::string showSpriteFile(std::string_view bytes, bool marked, std::uint64_t file_bytes);
inline std::string showSpriteFile(std::string_view bytes, bool marked) {
    return showSpriteFile(bytes, marked, bytes.size());
}

}  // namespace quendrafel::maker
