// Whole-screen pictures for comparing what the game shows with what it
// should show: one byte a pixel, painted from the game's images by the rules
// of the level files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/host.hpp"
#include "services/screen.hpp"

namespace quendrafel::testing {

// Both corners included.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

inline constexpr Rect kWholeScreen{0, 0, kScreenWidth - 1, kScreenHeight - 1};
// Everything below text row 1 (the status line).
inline constexpr Rect kBelowStatusLine{0, 16, kScreenWidth - 1, kScreenHeight - 1};

// The 21 x 21 rectangle a craft centred on (x, y) takes, background included.
Rect craftRect(float x, float y);

class Bitmap {
public:
    Bitmap() : pixels_(static_cast<std::size_t>(kScreenWidth * kScreenHeight), 0) {}
    static Bitmap ofBits(const std::uint8_t* bits);
    static Bitmap ofScreen();

    int at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * kScreenWidth + x)]; }
    void set(int x, int y, int value) {
        pixels_[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(value);
    }
    // Overwrites with `image`, its top-left pixel at (left, top).
    void paint(int left, int top, const Image& image);
    void fill(const Rect& area, int value);

private:
    std::vector<std::uint8_t> pixels_;
};

// The playfield as buildLevel must draw it from these level file bytes: the
// tile images in their cells, every other pixel 0.
Bitmap levelPicture(const std::string& level_bytes);

// "" when `shown` equals `wanted` inside `area` (outside every rectangle of
// `skip`); otherwise the number of differing pixels and the first few.
std::string pictureDifferences(const Bitmap& shown, const Bitmap& wanted, const Rect& area = kWholeScreen,
                               const std::vector<Rect>& skip = {});

// The value of cell (column, row), 1 to 30 and 1 to 18, from level file bytes:
// the byte's code, or -1 past the end of the file.
int levelCell(const std::string& level_bytes, int column, int row);

// A whole screen as a black-and-white PNG that a reviewer can open (white
// where the screen is 1); "" once written, else why not.
std::string writeScreenPng(const std::filesystem::path& path, const std::uint8_t* bits);
// A 640 x 480 PNG read back as screen pixels; nothing when it cannot be read
// or has another size.
std::optional<Bitmap> readScreenPng(const std::filesystem::path& path);

// Whether the 20 x 20 square with top-left corner (left, top) shows `image`.
bool showsImage(const Bitmap& shown, int left, int top, const Image& image);

}  // namespace quendrafel::testing
