/*
 * Turns sprite pixels into square one-byte-a-pixel bitmaps, and such a bitmap into the text of a
 * C++ header. Both icon functions go through drawWithin and differ only in the room they give it.
 * There the sprite is cropped to its white pixels, scaled by a whole number, thinned out if even
 * scale 1 is too large, and centred on black. The crop must come first, as scale and centring are
 * worked out from its size.
 */
#include "tools/icons/icon_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quendrafel::icons {

namespace {

using Grid = std::vector<std::vector<std::uint8_t>>;

// The sprite cut to the rectangle that holds its white pixels.
Grid cropped(const maker::SpritePixels& sprite) {
    // The bounds start inside out, so the first white pixel sets all four; right still at -1
    // afterwards means there was none.
    int left = maker::kSpriteSide;
    int right = -1;
    int top = maker::kSpriteSide;
    int bottom = -1;
    for (int y = 0; y < maker::kSpriteSide; ++y) {
        for (int x = 0; x < maker::kSpriteSide; ++x) {
            if (sprite[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        throw std::invalid_argument("the sprite has no white pixel to draw an icon of");
    }
    Grid grid;
    for (int y = top; y <= bottom; ++y) {
        auto& row = grid.emplace_back();
        for (int x = left; x <= right; ++x) {
            row.push_back(static_cast<std::uint8_t>(sprite[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]));
        }
    }
    return grid;
}

int rowDifference(const Grid& grid, std::size_t a, std::size_t b) {
    int differ = 0;
    for (std::size_t x = 0; x < grid[a].size(); ++x) {
        differ += grid[a][x] != grid[b][x] ? 1 : 0;
    }
    return differ;
}

int columnDifference(const Grid& grid, std::size_t a, std::size_t b) {
    int differ = 0;
    for (const auto& row : grid) {
        differ += row[a] != row[b] ? 1 : 0;
    }
    return differ;
}

// Drops rows, then pairs of columns mirrored about the middle (the craft is
// symmetric, and should stay so), each time the one most like its neighbour.
Grid squeezed(Grid grid, std::size_t width, std::size_t height) {
    // Costs are taken afresh after each drop, because a removal gives the next row a new
    // neighbour. Row 0 is never a candidate, and on a tie the upper row goes.
    while (grid.size() > height) {
        std::size_t drop = 1;
        for (std::size_t y = 2; y < grid.size(); ++y) {
            if (rowDifference(grid, y, y - 1) < rowDifference(grid, drop, drop - 1)) {
                drop = y;
            }
        }
        grid.erase(grid.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    // Columns leave in twos, so the result can end one short of the width: 15 columns asked down
    // to 12 go to 13, then 11.
    while (grid.front().size() > width) {
        const std::size_t n = grid.front().size();
        // Below four columns there is no inner pair left: with three, column 1 is its own mirror,
        // and with two the pair is the outer edges.
        if (n < 4) {
            throw std::invalid_argument("an icon this small cannot show the sprite");
        }
        // Each column is compared with its neighbour on the outer side. With n = 10 and x = 2 that
        // is column 2 against 1, and 7 against 8.
        const auto cost = [&](std::size_t x) {
            return columnDifference(grid, x, x - 1) + columnDifference(grid, n - 1 - x, n - x);
        };
        std::size_t drop = 1;
        for (std::size_t x = 2; x < n / 2; ++x) {
            if (cost(x) < cost(drop)) {
                drop = x;
            }
        }
        for (auto& row : grid) {
            // The right one goes first; erasing the left one would shift it.
            row.erase(row.begin() + static_cast<std::ptrdiff_t>(n - 1 - drop));
            row.erase(row.begin() + static_cast<std::ptrdiff_t>(drop));
        }
    }
    return grid;
}

maker::Bitmap drawWithin(const maker::SpritePixels& sprite, int side, int room) {
    Grid craft = cropped(sprite);
    const int craft_width = static_cast<int>(craft.front().size());
    const int craft_height = static_cast<int>(craft.size());
    // A 20 by 14 craft in a room of 60 gets scale 3 and becomes 60 by 42; on a side of 64 it then
    // starts at left 2, top 11. Only a craft larger than the room is squeezed, at scale 1.
    const int scale = std::max(1, room / std::max(craft_width, craft_height));
    craft = squeezed(std::move(craft), static_cast<std::size_t>(room / scale), static_cast<std::size_t>(room / scale));

    maker::Bitmap icon{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side, 0)};
    const int width = static_cast<int>(craft.front().size()) * scale;
    const int height = static_cast<int>(craft.size()) * scale;
    const int left = (side - width) / 2;
    const int top = (side - height) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            icon.pixels[static_cast<std::size_t>((top + y) * side + left + x)] =
                craft[static_cast<std::size_t>(y / scale)][static_cast<std::size_t>(x / scale)];
        }
    }
    return icon;
}

}  // namespace

maker::Bitmap drawIcon(const maker::SpritePixels& sprite, int side) {
    // A border of a 32nd of the side: none at 16 pixels, where every one counts.
    return drawWithin(sprite, side, side - 2 * (side / 32));
}

// For a side of 512 the room is 289, the cast dropping the fraction of 289.6.
maker::Bitmap drawMaskableIcon(const maker::SpritePixels& sprite, int side) {
    // The largest square inside the safe circle (radius 2/5 of the side):
    // its side is the circle's diameter over the square root of 2.
    return drawWithin(sprite, side, static_cast<int>(side * 0.8 / std::sqrt(2.0)));
}

std::string iconHeader(const maker::Bitmap& icon) {
    std::string text =
        "// Made by the build from the craft sprite, as the desktop's icons are.\n"
        "#pragma once\n\n#include <array>\n#include <cstdint>\n\nnamespace quendrafel {\n\n"
        "inline constexpr int kWindowIconSide = " +
        std::to_string(icon.width) +
        ";\n// One byte a pixel, row by row: 1 white, 0 black.\n"
        "inline constexpr std::array<std::uint8_t, " +
        std::to_string(icon.pixels.size()) + "> kWindowIcon{\n";
    for (int y = 0; y < icon.height; ++y) {
        text += "   ";
        for (int x = 0; x < icon.width; ++x) {
            text += icon.at(x, y) != 0 ? " 1," : " 0,";
        }
        text += "\n";
    }
    text += "};\n\n}  // namespace quendrafel\n";
    return text;
}

}  // namespace quendrafel::icons
