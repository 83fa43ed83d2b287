// The maker's tools read zips with the game's own bounded reader, which the
// game uses too for the gallery's sets (storage/zip_reader.hpp).
#pragma once

#include "storage/zip_reader.hpp"

namespace quendrafel::maker {

using zip::crc32;
using zip::readZip;
using zip::ZipBounds;
using zip::ZipFile;
using zip::ZipRead;

}  // namespace quendrafel::maker
