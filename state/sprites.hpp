// The six 20 x 20 pictures, drawn from the five sprite files at start-up.
#pragma once

#include <array>
#include <string_view>

#include "services/screen.hpp"

namespace quendrafel {

// Player 2's craft is player 1's with this block filled in, in the
// picture's own pixels, both corners included: 7 x 6 pixels.
inline constexpr float kMarkingBlockLeft = 6;
inline constexpr float kMarkingBlockTop = 7;
inline constexpr float kMarkingBlockRight = 12;
inline constexpr float kMarkingBlockBottom = 12;

// The sprite files in the order they are drawn, and the bytes read of each
// (20 x 20 pixels, column by column).
inline constexpr std::array<std::string_view, 5> kSpriteFiles = {"Obj.spr", "Stein.spr", "Fahne.spr", "Point.spr",
                                                                 "Land.spr"};
inline constexpr int kSpriteFileBytes = 400;

extern Image craftImage;
extern Image markedCraftImage;
extern Image stoneImage;
extern Image flagImage;
extern Image pointImage;
extern Image padImage;

// Draws a sprite file into the square (100, 100) to (119, 119) of a cleared screen.
void loadSpriteFile(std::string_view name);
void buildSpriteImages();

}  // namespace quendrafel
