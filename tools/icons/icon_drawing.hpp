// The game's icon: player 1's craft, white on the game's black, as large as
// a whole-number scale allows inside a small border. Too small a size for the
// craft at one pixel a pixel drops the rows and mirrored column pairs that
// change the picture least, so that every pixel stays crisp.
#pragma once

#include <string>
#include <vector>

#include "tools/maker/png_writer.hpp"
#include "tools/maker/sprite_map.hpp"

namespace quendrafel::icons {

// The sizes of the desktop's icons, in pixels.
inline const std::vector<int> kIconSides{16, 32, 48, 64, 128, 256};
// The web page's: the two a web app manifest needs for installing (192, 512)
// and the touch icon that Apple's home screen takes (180).
inline const std::vector<int> kWebIconSides{180, 192, 512};
// The web page's maskable icon, as maskable-SIDExSIDE.png.
inline constexpr int kMaskableIconSide = 512;
// The window's own icon.
inline constexpr int kWindowIconSide = 64;

// The `side` x `side` icon of a sprite (pixels [y][x], 1 white).
maker::Bitmap drawIcon(const maker::SpritePixels& sprite, int side);

// The same for platforms that cut an icon to their own shape (a web app
// manifest's "maskable" purpose): the craft wholly inside the central circle
// of 4/5 the side that every such shape keeps.
maker::Bitmap drawMaskableIcon(const maker::SpritePixels& sprite, int side);

// A C++ header holding `icon` as kWindowIcon, one byte a pixel (0 or 1).
std::string iconHeader(const maker::Bitmap& icon);

}  // namespace quendrafel::icons
