/*
 * Builds the screen a level should show and compares it with the one the game did show, pixel by
 * pixel. Both sides become a Bitmap: the wanted one is painted from level bytes and tile images,
 * the shown one unpacked from screen bits or read from a PNG. pictureDifferences then describes
 * where they part, leaving out areas the caller names. Bitmap does not check coordinates, so areas
 * and images have to lie within the screen.
 */
#include "tests/support/pictures.hpp"

#include <cmath>

#include "state/sprites.hpp"
#include "tools/maker/png_writer.hpp"

namespace quendrafel::testing {

Rect craftRect(float x, float y) {
    // lround takes halves away from zero: x = 300.5 gives 301 and so columns 291 to 311, both
    // included.
    const int cx = static_cast<int>(std::lround(x));
    const int cy = static_cast<int>(std::lround(y));
    return Rect{cx - 10, cy - 10, cx + 10, cy + 10};
}

Bitmap Bitmap::ofBits(const std::uint8_t* bits) {
    Bitmap picture;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            picture.set(x, y, (bits[y * kScreenRowBytes + x / 8] >> (7 - x % 8)) & 1);
        }
    }
    return picture;
}

Bitmap Bitmap::ofScreen() { return ofBits(screen.bits.data()); }

// Zeros of the image are written too, so it covers what was there instead of being merged with it.
void Bitmap::paint(int left, int top, const Image& image) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            set(left + x, top + y, image.pixel(x, y));
        }
    }
}

void Bitmap::fill(const Rect& area, int value) {
    for (int y = area.top; y <= area.bottom; ++y) {
        for (int x = area.left; x <= area.right; ++x) {
            set(x, y, value);
        }
    }
}

int levelCell(const std::string& level_bytes, int column, int row) {
    const auto k = static_cast<std::size_t>((column - 1) * 18 + (row - 1));
    // Going through unsigned char keeps a byte of 128 or more positive, so it cannot be mistaken
    // for the -1 of a missing cell.
    return k < level_bytes.size() ? static_cast<unsigned char>(level_bytes[k]) : -1;
}

Bitmap levelPicture(const std::string& level_bytes) {
    Bitmap picture;
    for (int column = 1; column <= 30; ++column) {
        for (int row = 1; row <= 18; ++row) {
            const Image* tile = nullptr;
            switch (levelCell(level_bytes, column, row)) {
                case 1:
                    tile = &stoneImage;
                    break;
                case 2:
                    tile = &flagImage;
                    break;
                case 3:
                    tile = &pointImage;
                    break;
                case 4:
                    tile = &padImage;
                    break;
                // Other codes, and the -1 of cells past the end of a short file, leave the cell
                // blank.
                default:
                    break;
            }
            if (tile != nullptr) {
                // Cell (1, 1) starts at pixel (20, 20) and cell (30, 18) at (600, 360), which
                // leaves a margin around the field.
                picture.paint(20 * column, 20 * row, *tile);
            }
        }
    }
    return picture;
}

std::string pictureDifferences(const Bitmap& shown, const Bitmap& wanted, const Rect& area,
                               const std::vector<Rect>& skip) {
    int count = 0;
    std::string first;
    for (int y = area.top; y <= area.bottom; ++y) {
        for (int x = area.left; x <= area.right; ++x) {
            bool skipped = false;
            for (const Rect& r : skip) {
                skipped = skipped || r.contains(x, y);
            }
            if (skipped || shown.at(x, y) == wanted.at(x, y)) {
                continue;
            }
            // Counting goes on after the fifth difference, so the message has the full number but
            // only five places, topmost lines first.
            if (++count <= 5) {
                first += " (" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                         std::to_string(shown.at(x, y)) + ";";
            }
        }
    }
    return count == 0 ? std::string{} : std::to_string(count) + " pixels differ:" + first;
}

std::string writeScreenPng(const std::filesystem::path& path, const std::uint8_t* bits) {
    maker::Bitmap picture{kScreenWidth, kScreenHeight, {}};
    const Bitmap screen_pixels = Bitmap::ofBits(bits);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            // Pixels are appended, not placed, so the loops must run line by line and from left to
            // right.
            picture.pixels.push_back(static_cast<std::uint8_t>(screen_pixels.at(x, y)));
        }
    }
    return maker::writePng(path.string(), picture);
}

std::optional<Bitmap> readScreenPng(const std::filesystem::path& path) {
    const maker::Bitmap picture = maker::readPng(path.string());
    // Tested before the copy, which reads a full screen's worth of pixels from the picture.
    if (picture.width != kScreenWidth || picture.height != kScreenHeight) {
        return std::nullopt;
    }
    Bitmap pixels;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            pixels.set(x, y, picture.at(x, y));
        }
    }
    return pixels;
}

// The loops follow the image's own size, so an image without pixels counts as shown anywhere.
bool showsImage(const Bitmap& shown, int left, int top, const Image& image) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (shown.at(left + x, top + y) != image.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace quendrafel::testing
