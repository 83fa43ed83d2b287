// The built page served beside the rooms: which file a request names, and
// the type a browser is told it is.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quendrafel::server {

// The regular file under `root` (a canonical path) that the request target
// names, "/" and folders naming their index.html; nothing for a target that
// is malformed or leads outside `root`, even through a link.
std::optional<std::filesystem::path> siteFile(const std::filesystem::path& root, std::string_view target);

// The Content-Type for a file by its extension; unknown ones are plain bytes.
std::string_view mimeType(const std::filesystem::path& file);

}  // namespace quendrafel::server
