// What the fuzz targets share: a scratch folder that is the current directory
// for the whole run, writing an input there as a file, and failing loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendrafel::fuzz {

// Makes a fresh folder under the system's temporary folder the current
// directory; it is removed when the process exits. Call once, at start-up.
void enterScratchFolder(int* argc, char*** argv);

// Writes `bytes` as the file `name` in the current directory.
void writeFile(const std::string& name, std::string_view bytes);

// Every entry of the current directory, sorted, with its size ("NAME 12").
std::string folderListing();

// Prints what went wrong and aborts, so libFuzzer keeps the input.
[[noreturn]] void fail(const std::string& what);

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A whole screen's worth of pixels in the screen's own packing, to compare
// with it in one go.
class PackedPicture {
public:
    void clear();
    void set(int x, int y, int value);
    // "" when the screen shows exactly this; else where it first differs.
    std::string differencesFromScreen() const;

private:
    std::uint8_t bits_[640 * 480 / 8] = {};
};

// A text with its unprintable bytes as \xNN, for messages.
std::string printable(std::string_view bytes);

}  // namespace quendrafel::fuzz
