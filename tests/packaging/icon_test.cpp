// The icons: the craft as large as a whole scale allows, crisp at every size,
// and the window's icon and the desktop's files all one drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "quendrafel_window_icon.hpp"
#include "tools/icons/icon_drawing.hpp"

namespace quendrafel::icons {
namespace {

// Builds the craft's sprite from its text source, draws icons from it and measures them by the
// smallest box around the white pixels. The scale is worked out from that box, and the pixels are
// then compared with the sprite, the window's icon data or the PNG files. Those files are read
// from the build folder, so the icons must be built before these tests run.
maker::SpritePixels craftSprite() {
    std::ifstream in(QUENDRAFEL_SOURCE_DIR "/data/sprites/craft.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return maker::spriteFromBytes(maker::buildSpriteFile(text.str(), "craft.txt"));
}

// Bounds are inclusive, so the width is right - left + 1; the defaults 0 and -1 give an empty box
// of width 0.
struct Box {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

Box whiteBox(const maker::Bitmap& icon) {
    // Starts inside out, so that the first white pixel sets all four sides; an icon without white
    // keeps right below left.
    Box box{icon.width, icon.height, -1, -1};
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            if (icon.at(x, y) != 0) {
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
            }
        }
    }
    return box;
}

TEST(Icons, EverySizeIsTheCraftAtTheLargestWholeScaleThatFits) {
    const auto sprite = craftSprite();
    // The craft's white pixels: columns 1 to 17, rows 0 to 17 of the sprite.
    const int craft_width = 17;
    const int craft_height = 18;
    for (const int side : {32, 48, 64, 128, 180, 192, 256, 512}) {
        SCOPED_TRACE(side);
        const maker::Bitmap icon = drawIcon(sprite, side);
        ASSERT_EQ(icon.width, side);
        ASSERT_EQ(icon.height, side);
        const Box box = whiteBox(icon);
        const int scale = (box.right - box.left + 1) / craft_width;
        // The division above drops any remainder, so this line is what proves a whole scale: a
        // width of 50 would give scale 2, and 34 is not 50.
        EXPECT_EQ(box.right - box.left + 1, craft_width * scale);
        EXPECT_EQ(box.bottom - box.top + 1, craft_height * scale);
        // A border all round, centred to a pixel, and no room for one scale more.
        EXPECT_GE(std::min({box.left, box.top, side - 1 - box.right, side - 1 - box.bottom}), side / 32);
        // An odd remainder cannot be split evenly: at side 64 and scale 3 the craft is 51 wide,
        // and the 13 columns left over become 6 and 7.
        EXPECT_LE(std::abs(box.left - (side - 1 - box.right)), 1);
        EXPECT_LE(std::abs(box.top - (side - 1 - box.bottom)), 1);
        // At side 64 the border is 2, which leaves 60 rows: scale 3 takes 54, while scale 4 would
        // need 72. Height decides, as the craft is taller than wide.
        EXPECT_GT(craft_height * (scale + 1), side - 2 * (side / 32));
        // Every pixel is the sprite pixel it stands for.
        int wrong = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
                // Dividing by the scale maps each block of icon pixels to one sprite pixel; the
                // added 1 skips the sprite's first column, which has no white.
                const int want = inside ? sprite[static_cast<std::size_t>((y - box.top) / scale)]
                                                [static_cast<std::size_t>(1 + (x - box.left) / scale)]
                                        : 0;
                wrong += icon.at(x, y) != want ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// At 16 pixels not even scale 1 fits, as the craft has 18 rows: two rows and two columns go,
// leaving 16 by 15.
TEST(Icons, TheSmallestDropsLinesButStaysSymmetricAndWhole) {
    const maker::Bitmap icon = drawIcon(craftSprite(), 16);
    ASSERT_EQ(icon.width, 16);
    ASSERT_EQ(icon.height, 16);
    const Box box = whiteBox(icon);
    EXPECT_EQ(box.bottom - box.top + 1, 16);
    EXPECT_EQ(box.right - box.left + 1, 15);
    for (int y = 0; y < 16; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            EXPECT_EQ(icon.at(x, y), icon.at(box.right - (x - box.left), y)) << x << ", " << y;
        }
    }
    // The antenna's tip and both feet survive.
    EXPECT_EQ(icon.at(box.left + 7, 0), 1);
    EXPECT_EQ(icon.at(box.left, 15), 1);
    EXPECT_EQ(icon.at(box.right, 15), 1);
}

TEST(Icons, TheWindowTheDesktopAndTheWebPageShowTheSameDrawing) {
    const auto sprite = craftSprite();
    const maker::Bitmap window = drawIcon(sprite, kWindowIconSide);
    ASSERT_EQ(quendrafel::kWindowIconSide, kWindowIconSide);
    // Given both ends of both ranges, std::equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal(window.pixels.begin(), window.pixels.end(), quendrafel::kWindowIcon.begin(),
                           quendrafel::kWindowIcon.end()));
    std::vector<int> sides = kIconSides;
    sides.insert(sides.end(), kWebIconSides.begin(), kWebIconSides.end());
    for (const int side : sides) {
        const std::string file =
            QUENDRAFEL_BINARY_DIR "/icons/" + std::to_string(side) + "x" + std::to_string(side) + ".png";
        EXPECT_EQ(maker::readPng(file).pixels, drawIcon(sprite, side).pixels) << file;
    }
}

TEST(Icons, TheMaskableIconKeepsTheCraftInsideTheSafeCircle) {
    const auto sprite = craftSprite();
    const maker::Bitmap icon = drawMaskableIcon(sprite, kMaskableIconSide);
    ASSERT_EQ(icon.width, kMaskableIconSide);
    const Box box = whiteBox(icon);
    // Every corner of the craft's box within 2/5 of the side from the middle.
    const double middle = (kMaskableIconSide - 1) / 2.0;
    const double radius = kMaskableIconSide * 0.4;
    for (const int x : {box.left, box.right}) {
        for (const int y : {box.top, box.bottom}) {
            EXPECT_LE(std::hypot(x - middle, y - middle), radius) << x << ", " << y;
        }
    }
    // Still the craft at a whole scale, and not much smaller than fits.
    const int scale = (box.right - box.left + 1) / 17;
    EXPECT_EQ(box.bottom - box.top + 1, 18 * scale);
    // For a side of 512 the radius is 204.8: half the diagonal is about 198 at scale 16 and 210 at
    // scale 17, so 16 passes and 15 would be too small.
    EXPECT_GT(std::hypot(17 * (scale + 1) / 2.0, 18 * (scale + 1) / 2.0), radius);
    const std::string file = QUENDRAFEL_BINARY_DIR "/icons/maskable-512x512.png";
    EXPECT_EQ(maker::readPng(file).pixels, icon.pixels) << file;
}

TEST(Icons, ASpriteWithoutWhiteIsRefused) {
    // The braces set every pixel to zero, so there is no white to fit a scale to.
    maker::SpritePixels blank{};
    EXPECT_THROW(drawIcon(blank, 64), std::invalid_argument);
}

}  // namespace
}  // namespace quendrafel::icons
