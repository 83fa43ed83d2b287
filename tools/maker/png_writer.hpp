// Two-colour pictures as PNG files, for the README and for makers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quendrafel::maker {

// A one-bit picture: 0 black, 1 white, row by row.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Each pixel becomes a `scale` x `scale` square.
Bitmap scaled(const Bitmap& picture, int scale);

// A black-and-white PNG file's bytes, or why there are none.
struct EncodedPng {
    std::string bytes;
    std::string error;
};
EncodedPng encodePng(const Bitmap& picture);

// Writes a black-and-white PNG, whole or not at all; the error message (with
// the system's reason) is empty on success.
std::string writePng(const std::string& path, const Bitmap& picture);

// Reads a PNG back as a bitmap (any pixel brighter than half is white);
// empty pixels on failure.
Bitmap readPng(const std::string& path);

}  // namespace quendrafel::maker
