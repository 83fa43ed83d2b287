// Five distinct sprite files for the targets that need the game's images,
// and the pictures they must give.
#pragma once

#include <array>
#include <string>

namespace quendrafel::fuzz {

inline constexpr std::array<const char*, 5> kSpriteFiles{"Obj.spr", "Stein.spr", "Fahne.spr", "Point.spr", "Land.spr"};

// 400 bytes of codes 0 and 1 (and a few other codes), different for each file.
std::string spriteFileBytes(int which);

// Writes the five sprite files into the current folder, file k from
// spriteFileBytes(k), and gives their bytes in that order.
std::array<std::string, 5> writeSpriteFiles();

// The colour the game gives picture pixel (x, y) of a sprite file: the lowest
// bit of byte 20x + y, or 1 past the end of the file.
int spritePixel(const std::string& bytes, int x, int y);

}  // namespace quendrafel::fuzz
