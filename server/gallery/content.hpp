// The bytes of a set as the gallery keeps and hands them out: SHA-256 names
// content, and files.zip is a plain stored zip of exactly the kept files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/gallery/upload_guard.hpp"

namespace quendrafel::server::gallery {

std::string sha256Hex(std::string_view bytes);
// One hash for a whole set: its paths and their bytes, in path order.
std::string contentHash(const std::vector<KeptFile>& files);
// A zip of `files`, stored, with fixed times: the same files, the same bytes.
std::string storedZip(const std::vector<KeptFile>& files);

}  // namespace quendrafel::server::gallery
