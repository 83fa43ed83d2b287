// Reading a whole file at once, for what reads files of its own (the
// launcher's campaign copy, the maker's sources); the game reads through
// files.hpp.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace quendrafel {

// The file's bytes, or nothing when it cannot be opened or read.
inline std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes.str();
}

}  // namespace quendrafel
