/*
 * Turns bitmaps of zeros and ones into PNG bytes in memory, and PNG files back into such bitmaps,
 * through libpng's simplified interface. Writing a file encodes first and goes to the disk only if
 * that worked, so a picture that cannot be encoded leaves an existing file untouched. A pixel's
 * value doubles as its index into the two-entry colour table.
 */
#include "tools/maker/png_writer.hpp"

#include <png.h>

#include <cstring>

#include "storage/atomic_write.hpp"

namespace quendrafel::maker {

// Works backwards from the result: integer division finds the source pixel, so with a scale of 3
// the columns 0 to 2 read column 0 and columns 3 to 5 read column 1. A scale of 0 gives an empty
// picture.
Bitmap scaled(const Bitmap& picture, int scale) {
    Bitmap result{picture.width * scale, picture.height * scale, {}};
    result.pixels.resize(static_cast<std::size_t>(result.width) * static_cast<std::size_t>(result.height));
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            result.pixels[static_cast<std::size_t>(y * result.width + x)] =
                static_cast<std::uint8_t>(picture.at(x / scale, y / scale));
        }
    }
    return result;
}

EncodedPng encodePng(const Bitmap& picture) {
    // libpng's simplified interface needs no longjmp; with a colour map of two
    // entries it writes a one-bit palette picture.
    png_image image;
    // libpng wants the structure zeroed, with only the version set, before its first use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 2;
    // Red, green and blue for index 0, then for index 1; a pixel above 1 would have no colour
    // here.
    const std::uint8_t colours[] = {0, 0, 0, 255, 255, 255};
    EncodedPng png;
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), picture.width, colours) != 0) {
        png.bytes.resize(size);
        if (png_image_write_to_memory(&image, png.bytes.data(), &size, 0, picture.pixels.data(), picture.width,
                                      colours) != 0) {
            // The second call leaves the number of bytes it really wrote in `size`.
            png.bytes.resize(size);
            return png;
        }
    }
    png.error = image.message[0] != '\0' ? image.message : "cannot encode the picture";
    png.bytes.clear();
    png_image_free(&image);
    return png;
}

std::string writePng(const std::string& path, const Bitmap& picture) {
    const EncodedPng png = encodePng(picture);
    if (!png.error.empty()) {
        return png.error;
    }
    return writeFileAtomically(path, png.bytes);
}

Bitmap readPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return {};
    }
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return {};
    }
    Bitmap picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    picture.pixels.reserve(grey.size());
    for (const std::uint8_t value : grey) {
        // A grey of 127 becomes 0 and 128 becomes 1.
        picture.pixels.push_back(value >= 128 ? 1 : 0);
    }
    return picture;
}

}  // namespace quendrafel::maker
