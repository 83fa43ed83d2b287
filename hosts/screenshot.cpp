/*
 * Chooses a folder for pictures and writes the screen there as a black and white PNG.
 * picturesFolder reads the environment and hands the values to screenshotFolder, whose answer
 * otherwise depends only on user-dirs.dirs. saveScreenshot checks its input, makes the folder,
 * claims an unused name, and only then scales and encodes the pixels. A failure it detects comes
 * back as an error text with an empty path.
 */
#include "hosts/screenshot.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "services/file_system.hpp"
#include "services/host.hpp"

namespace quendrafel {

namespace fs = std::filesystem;

namespace {

bool absolute(const char* path) { return path != nullptr && fs::path(path).is_absolute(); }

// The pictures folder of user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Bilder" or
// an absolute path, as xdg-user-dirs writes it.
fs::path userDirsPictures(const fs::path& config, const fs::path& home) {
    // A file that cannot be opened yields no lines, so the result stays empty and the caller falls
    // back to ~/Pictures.
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    fs::path found;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        // The key is 18 characters long and ends in the opening quote. Without the length test, a
        // line holding just the key would pass, its one quote counted as the closing one too.
        if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') {
            continue;
        }
        const std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.starts_with("$HOME/")) {
            // With home /home/a, "$HOME/Bilder" gives /home/a/Bilder. The loop goes on, so the
            // last usable line wins.
            found = home / value.substr(6);
        } else if (fs::path(value).is_absolute()) {
            found = value;
        }
    }
    return found;
}

}  // namespace

fs::path screenshotFolder(const char* xdg_pictures_dir, const char* xdg_config_home, const char* home) {
    if (absolute(xdg_pictures_dir)) {
        return fs::path(xdg_pictures_dir) / "Quendrafel";
    }
    if (!absolute(home)) {
        return {};
    }
    const fs::path config = absolute(xdg_config_home) ? fs::path(xdg_config_home) : fs::path(home) / ".config";
    if (const fs::path pictures = userDirsPictures(config, home); !pictures.empty()) {
        return pictures / "Quendrafel";
    }
    return fs::path(home) / "Pictures" / "Quendrafel";
}

#ifndef _WIN32
fs::path picturesFolder() {
    return screenshotFolder(std::getenv("XDG_PICTURES_DIR"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}
#endif

SavedScreenshot saveScreenshot(const fs::path& folder, const std::vector<std::uint32_t>& pixels, int scale,
                               std::time_t when) {
    // The loops below index pixels by screen size and divide by scale, so both must hold before
    // anything is created.
    if (pixels.size() != static_cast<std::size_t>(kScreenWidth) * kScreenHeight || scale < 1) {
        return {{}, "no picture to save"};
    }
    std::error_code failure;
    fs::create_directories(folder, failure);
    if (failure) {
        return {{}, "cannot make " + folder.string() + ": " + failure.message()};
    }
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);

    // A new file only, so an existing picture (or a link planted in its
    // place) is never written through.
    fs::path file;
    std::FILE* out = nullptr;
    // Tries the plain name, then -2 up to -99. Only a taken name leads to another try; any other
    // failure ends the save.
    for (int number = 1; out == nullptr && number < 100; ++number) {
        file =
            folder / ("quendrafel-" + std::string(stamp) + (number > 1 ? "-" + std::to_string(number) : "") + ".png");
        out = file_system::openNewFile(file, failure);
        if (out == nullptr && failure != std::errc::file_exists) {
            return {{}, "cannot write " + file.string() + ": " + failure.message()};
        }
    }
    if (out == nullptr) {
        return {{}, "too many pictures named " + std::string(stamp) + " in " + folder.string()};
    }

    const int width = kScreenWidth * scale;
    const int height = kScreenHeight * scale;
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // At scale 3, output rows 0 to 2 all read source row 0, and row 3 reads source row 1.
        const std::uint32_t* source = pixels.data() + static_cast<std::ptrdiff_t>(y / scale) * kScreenWidth;
        std::uint8_t* row = indices.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // The mask drops the top byte, so opaque black 0xFF000000 still counts as black.
            row[x] = (source[x / scale] & 0xFFFFFFU) != 0 ? 1 : 0;
        }
    }
    // libpng's simplified interface needs no longjmp; two colours make a
    // one-bit palette picture.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 2;
    // Entry 0 is black and entry 1 white, matching the indices above.
    const std::uint8_t colours[] = {0, 0, 0, 255, 255, 255};
    const bool written = png_image_write_to_stdio(&image, out, 0, indices.data(), width, colours) != 0;
    std::string error = written ? "" : (image.message[0] != '\0' ? image.message : "cannot write the picture");
    png_image_free(&image);
    // Closing flushes buffered bytes, so a full disk may show only here. An earlier libpng error
    // is kept.
    if (std::fclose(out) != 0 && error.empty()) {
        error = std::strerror(errno);
    }
    if (!error.empty()) {
        fs::remove(file, failure);
        return {{}, "cannot write " + file.string() + ": " + error};
    }
    return {file, {}};
}

}  // namespace quendrafel
