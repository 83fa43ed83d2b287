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

#include "state/sprites.hpp"

namespace quendrafel::maker {

inline constexpr int kSpriteSide = 20;
inline constexpr int kSpriteBytes = kSpriteSide * kSpriteSide;

// Player 2's craft is player 1's with this block filled: x 6..12, y 7..12.
inline constexpr int kMarkLeft = static_cast<int>(kMarkingBlockLeft);
inline constexpr int kMarkRight = static_cast<int>(kMarkingBlockRight);
inline constexpr int kMarkTop = static_cast<int>(kMarkingBlockTop);
inline constexpr int kMarkBottom = static_cast<int>(kMarkingBlockBottom);

// The five sprite files in the order the game reads them, and what each
// draws.
struct SpriteFile {
    const char* name;
    const char* draws;
};
inline constexpr SpriteFile kSpriteFiles[] = {{"Obj.spr", "both craft"},
                                              {"Stein.spr", "every stone"},
                                              {"Fahne.spr", "every flag"},
                                              {"Point.spr", "every point"},
                                              {"Land.spr", "every landing pad"}};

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
