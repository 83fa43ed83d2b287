/*
 * Gives fuzz targets a scratch folder to work in, small file helpers, a way to report a finding,
 * and a picture to compare with the game's screen. A target enters the scratch folder first, since
 * the file helpers take names relative to the current folder. Findings end the process through
 * fail, and printable keeps raw input bytes readable in such messages.
 */
#include "fuzz/support/fuzz_support.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "services/screen.hpp"
#include "storage/scratch_folder.hpp"

namespace quendrafel::fuzz {

using quendrafel::kScreenBytes;

void enterScratchFolder(int* argc, char*** argv) {
    // libFuzzer reads its arguments after this: the inputs and corpus folders,
    // and the paths that some flags take, must still mean what they meant in
    // the folder the target was started from.
    static const char* const kPathFlags[] = {
        "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-merge_control_file=", "-features_dir="};
    // Static because *argv points into these two vectors after the function returns.
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    arguments.assign(*argv, *argv + *argc);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string& arg = arguments[i];
        std::size_t value_at = 0;
        if (arg.starts_with("-")) {
            const auto* flag = std::find_if(std::begin(kPathFlags), std::end(kPathFlags),
                                            [&](const char* name) { return arg.starts_with(name); });
            // Other flags stay as they are, since their values are not known to be paths.
            if (flag == std::end(kPathFlags)) {
                continue;
            }
            value_at = std::strlen(*flag);
        }
        // Must happen before the folder changes, as absolute() resolves against the current one.
        // Started in /work, "-dict=words.txt" has value_at 6 and becomes "-dict=/work/words.txt";
        // an empty value or a path from the root is left alone.
        if (value_at < arg.size() && arg[value_at] != '/') {
            arg = arg.substr(0, value_at) + std::filesystem::absolute(arg.substr(value_at)).string();
        }
    }
    pointers.clear();
    for (std::string& arg : arguments) {
        pointers.push_back(arg.data());
    }
    // An argv array ends in a null pointer, which argc does not count; argc itself stays right
    // because no argument is added or dropped.
    pointers.push_back(nullptr);
    *argv = pointers.data();
    try {
        // Removed with the process's other static objects, at its exit.
        static ScratchFolder scratch("fuzz");
        scratch.enter();
    } catch (const std::exception& error) {
        fail(std::string("cannot use a scratch folder: ") + error.what());
    }
}

void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        fail("cannot write " + name);
    }
}

// Sorted because a directory iterator promises no order, so two listings of the same folder can be
// compared as strings. Anything but a regular file is listed with size 0.
std::string folderListing() {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::error_code ignored;
        const auto size = entry.is_regular_file(ignored) ? entry.file_size(ignored) : 0;
        entries.push_back(entry.path().filename().string() + " " + std::to_string(size));
    }
    std::sort(entries.begin(), entries.end());
    std::string listing;
    for (const auto& entry : entries) {
        listing += entry + "\n";
    }
    return listing;
}

// Aborts rather than throws, so that no catch in the code under test can swallow the finding and
// libFuzzer treats the input as a crash.
void fail(const std::string& what) {
    std::fprintf(stderr, "\nFINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void PackedPicture::clear() { std::memset(bits_, 0, sizeof bits_); }

// The leftmost pixel is a byte's highest bit: x = 10 falls in the row's second byte with mask
// 0x20. The coordinates are not checked, so callers must keep them on the screen.
void PackedPicture::set(int x, int y, int value) {
    std::uint8_t& byte = bits_[y * kScreenRowBytes + x / 8];
    const auto mask = static_cast<std::uint8_t>(0x80U >> (x % 8));
    byte = value != 0 ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

// Empty means equal. The whole buffers are compared first, and pixels are walked only after a
// mismatch, to count them and name the first in row order.
std::string PackedPicture::differencesFromScreen() const {
    static_assert(sizeof bits_ == kScreenBytes);
    if (std::memcmp(bits_, screen.bits.data(), kScreenBytes) == 0) {
        return {};
    }
    int count = 0;
    std::string first;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const int wanted = (bits_[y * kScreenRowBytes + x / 8] >> (7 - x % 8)) & 1;
            if (screen.pixel(x, y) != wanted && ++count == 1) {
                // A pixel is 0 or 1, so one that differs from wanted must show 1 - wanted.
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") shows " + std::to_string(1 - wanted);
            }
        }
    }
    return std::to_string(count) + " pixels differ, the first " + first;
}

std::string printable(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5c, so a literal backslash in the input cannot be
        // mistaken for the start of an escape.
        if (code >= 32 && code < 127 && code != '\\') {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
            text += escaped;
        }
    }
    return text;
}

}  // namespace quendrafel::fuzz
