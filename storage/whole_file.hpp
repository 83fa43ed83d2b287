// Reading a whole file at once. readRegularFile opens it as the game opens
// its files (the game's names, a regular file only); readWholeFile takes a
// path of the system's own, for what reads files of its own (the launcher's
// campaign copy, the maker's sources): on Windows the game's names are code
// page 437, a user's folders are not.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "services/files.hpp"

namespace quendrafel {

// The whole content of a file opened as the game opens files (readFileStart);
// nothing for a missing, unreadable or special file or one larger than
// `largest` bytes (also when it grew past them while it was read).
inline std::optional<std::string> readRegularFile(const std::string& path, std::size_t largest) {
    FileStart start = readFileStart(path, largest + 1);
    if (start.error != 0 || start.size > largest || start.bytes.size() > largest) {
        return std::nullopt;
    }
    return std::move(start.bytes);
}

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
