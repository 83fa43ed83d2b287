// What the gallery takes from an uploaded zip: the game's own files, read
// through the maker's bounded zip reader, or the reason it takes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendrafel::server::gallery {

inline constexpr std::size_t kMostUploadBytes = 256 * 1024;
inline constexpr std::size_t kMostUploadFiles = 300;

struct KeptFile {
    std::string path;  // as the zip names it, below its folder
    std::string bytes;
};

struct GuardedUpload {
    std::string reason;                // why nothing is taken, or ""
    std::vector<KeptFile> files;       // sorted by path
    std::vector<std::string> leftOut;  // files the game never reads, each with why
};

// Pure: the same bytes always give the same answer, and nothing is stored.
GuardedUpload guardUpload(std::string_view zip);

}  // namespace quendrafel::server::gallery
