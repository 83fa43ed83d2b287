// F12's pictures: where they go, that they hold the screen's pixels at the
// window's scale, that none is ever overwritten, and that the game never
// sees the key.
#include "hosts/screenshot.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "hosts/sdl_host.hpp"
#include "tests/support/small_disk.hpp"

namespace quendrafel {
namespace {

namespace fs = std::filesystem;

// Exercises screenshotFolder and saveScreenshot directly, then takes a picture through an SdlHost
// fed with SDL key events. Files go into a ScratchFolder that lives as long as its test.
// testPixels or a hand-built picture supplies the expected pixels, readPng decodes what was
// written, and expectShows compares the two. readPng reports a failure as a picture of size 0 by
// 0, which expectShows rejects by its size before it looks at a pixel.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "quendrafel-shot-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and the string holds
        // the real name only after success. On failure path stays empty.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        fs::remove_all(path, ignored);
    }
    // A copy would delete the same folder a second time, possibly while the other one is still in
    // use.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    fs::path path;
};

// One byte per pixel, row after row without padding.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;
};

GreyPicture readPng(const fs::path& file) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng checks the version field, so it is set after the memset and before the first call.
    image.version = PNG_IMAGE_VERSION;
    GreyPicture picture;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
        return picture;
    }
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it; libpng
    // then converts whatever the file holds to 8-bit grey.
    image.format = PNG_FORMAT_GRAY;
    picture.grey.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.grey.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return {};
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

// A picture whose pixels tell every row and column apart.
std::vector<std::uint32_t> testPixels() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            // Row 0 is white at x = 0, 5, 10; row 1 at x = 1, 6, 11, since 7 + 13 = 20 divides by
            // 5. The extra white pixel at the top right corner breaks the regular pattern.
            const bool white = (x * 7 + y * 13) % 5 == 0 || (x == 639 && y == 0);
            pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = white ? 0xFFFFFFFFU : 0xFF000000U;
        }
    }
    return pixels;
}

// The size checks leave this function early, so the loops index only buffers of the expected size;
// they do not end the calling test.
void expectShows(const GreyPicture& picture, const std::vector<std::uint32_t>& pixels, int scale) {
    ASSERT_EQ(picture.width, kScreenWidth * scale);
    ASSERT_EQ(picture.height, kScreenHeight * scale);
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Each source pixel covers scale by scale picture pixels: at scale 2, picture pixel
            // (3, 5) comes from source pixel (1, 2). The mask drops alpha, without which opaque
            // black would count as white.
            const bool white =
                (pixels[static_cast<std::size_t>(y / scale * kScreenWidth + x / scale)] & 0xFFFFFFU) != 0;
            // Mismatches are counted so that a wrong picture gives one failure, not one for each
            // pixel.
            wrong += picture.grey[static_cast<std::size_t>(y * picture.width + x)] != (white ? 255 : 0) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ScreenshotFolder, FromTheEnvironmentAndUserDirs) {
    ScratchFolder home;
    const std::string h = home.path.string();
    EXPECT_EQ(screenshotFolder("/pics", nullptr, h.c_str()), fs::path("/pics/Quendrafel"));
    EXPECT_EQ(screenshotFolder(nullptr, nullptr, h.c_str()), home.path / "Pictures" / "Quendrafel");
    EXPECT_EQ(screenshotFolder("relative", nullptr, h.c_str()), home.path / "Pictures" / "Quendrafel");
    // With neither a pictures folder nor a home there is nowhere to save, and the result is an
    // empty path.
    EXPECT_EQ(screenshotFolder(nullptr, nullptr, nullptr), fs::path());

    // A localised pictures folder, as xdg-user-dirs writes it.
    fs::create_directories(home.path / ".config");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // screenshotFolder reads it.
    std::ofstream(home.path / ".config" / "user-dirs.dirs")
        << "# written by "
           "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(screenshotFolder(nullptr, nullptr, h.c_str()), home.path / "Bilder" / "Quendrafel");
    const std::string config = (home.path / "elsewhere").string();
    fs::create_directories(config);
    std::ofstream(fs::path(config) / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"/srv/shots\"\n";
    // The home's own user-dirs.dirs still names Bilder here, so this also shows that a given
    // config folder takes precedence.
    EXPECT_EQ(screenshotFolder(nullptr, config.c_str(), h.c_str()), fs::path("/srv/shots/Quendrafel"));
}

TEST(Screenshot, HoldsThePictureAtItsScaleAndNeverOverwrites) {
    ScratchFolder scratch;
    const fs::path folder = scratch.path / "Pictures" / "Quendrafel";
    const auto pixels = testPixels();
    const std::time_t when = 1798000000;  // one second for all three pictures

    const SavedScreenshot first = saveScreenshot(folder, pixels, 2, when);
    ASSERT_EQ(first.error, "");
    EXPECT_EQ(first.file.parent_path(), folder);
    EXPECT_TRUE(first.file.filename().string().starts_with("quendrafel-20"));
    expectShows(readPng(first.file), pixels, 2);

    const SavedScreenshot second = saveScreenshot(folder, pixels, 1, when);
    ASSERT_EQ(second.error, "");
    // The scale is no part of the name, so the same second gives the same stem and the second file
    // gets "-2".
    EXPECT_EQ(second.file.stem().string(), first.file.stem().string() + "-2");
    expectShows(readPng(second.file), pixels, 1);
    expectShows(readPng(first.file), pixels, 2);  // still the first picture

    // A name taken by a link is skipped, not written through.
    const fs::path target = scratch.path / "target";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, folder / (first.file.stem().string() + "-3.png"));
    const SavedScreenshot third = saveScreenshot(folder, pixels, 1, when);
    ASSERT_EQ(third.error, "");
    EXPECT_EQ(third.file.stem().string(), first.file.stem().string() + "-4");
    std::ifstream kept(target);
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "keep");
}

TEST(Screenshot, ReportsAFolderItCannotMake) {
    ScratchFolder scratch;
    // A regular file where a parent folder is needed makes creating the folder fail whatever the
    // user's permissions.
    std::ofstream(scratch.path / "file") << "x";
    const SavedScreenshot saved = saveScreenshot(scratch.path / "file" / "Quendrafel", testPixels(), 1, 0);
    EXPECT_TRUE(saved.file.empty());
    EXPECT_NE(saved.error, "");
}

TEST(Screenshot, AFullDiskLeavesNoBrokenFile) {
    ScratchFolder scratch;
    const testing::SmallDisk disk(scratch.path / "disk", 64 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    const fs::path folder = disk.path() / "Quendrafel";
    // Made before the disk is filled, so that the failure comes from writing the picture and not
    // from creating its folder.
    fs::create_directories(folder);
    ASSERT_TRUE(disk.fill());
    const SavedScreenshot saved = saveScreenshot(folder, testPixels(), 2, 1798000000);
    EXPECT_TRUE(saved.file.empty());
    EXPECT_NE(saved.error.find("cannot write"), std::string::npos) << saved.error;
    // A partly written file under any name, temporary or final, would fail this.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(Screenshot, F12SavesTheWindowsPictureAndNeverReachesTheGame) {
    ScratchFolder pictures;
    // Both variables are set before the host is constructed, since SDL picks its video driver when
    // video starts.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("XDG_PICTURES_DIR", pictures.path.c_str(), 1);
    SdlHost host;
    std::vector<std::uint8_t> bits(kScreenBytes, 0);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0xFF000000U);
    for (int y = 0; y < kScreenHeight; y += 3) {
        for (int x = y % 7; x < kScreenWidth; x += 11) {
            // Eight pixels share a byte, the leftmost in the highest bit: x = 11 is bit 0x10 of
            // byte 1. The same pixel is set in both buffers, so pixels is the expected view of
            // bits.
            bits[static_cast<std::size_t>(y * kScreenRowBytes + x / 8)] |= static_cast<std::uint8_t>(0x80U >> (x % 8));
            pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = 0xFFFFFFFFU;
        }
    }
    host.present(Picture{bits.data(), 0, kScreenHeight - 1});

    for (const bool repeat : {false, true}) {  // a held F12 takes one picture
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = SDLK_F12;
        event.key.keysym.scancode = SDL_SCANCODE_F12;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    struct Keys final : KeySink {
        void acceptKey(KeyPress) override { ++count; }
        int count = 0;
    } keys;
    host.collectKeys(keys);
    // The environment belongs to the whole process, and later tests must not inherit a folder that
    // is deleted when this one ends.
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(keys.count, 0);

    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(pictures.path / "Quendrafel")) {
        saved.push_back(entry.path());
    }
    ASSERT_EQ(saved.size(), 1U);
    // The window chooses its own scale, so the expected size is taken from the host.
    expectShows(readPng(saved.front()), pixels, host.startScale());
}

}  // namespace
}  // namespace quendrafel
