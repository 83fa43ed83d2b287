// A zip of a game folder, as a maker opens one in the editor and the game
// takes a set from the gallery. Nothing its bytes claim is taken on trust:
// the directory is checked whole (names, places, sizes) before any entry is
// inflated, and each entry is inflated no further than the size it declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrafel::zip {

// A game folder is a few kilobytes: these are far beyond any.
struct ZipBounds {
    std::size_t mostFiles = 1000;
    // A file declaring more is left out unread: no file of the game is this large.
    std::size_t mostFileBytes = std::size_t{1} << 20;
    std::size_t mostTotalBytes = std::size_t{16} << 20;
    // Parts of a path (its folders and its name), and bytes of one part.
    std::size_t mostParts = 32;
    std::size_t longestPart = 255;
};

struct ZipFile {
    std::string path;  // below the folder, parts joined by "/"
    std::string bytes;
};

struct ZipRead {
    // Why the zip is refused whole, or "".
    std::string error;
    // The files left out, each with the reason.
    std::vector<std::string> leftOut;
    std::size_t filesRead = 0;
    // The folder around everything, dropped from the paths, or "".
    std::string topFolder;
};

// Reads `zip`, handing each file to `take` as it is inflated. One folder
// around everything stands for the game folder itself and is dropped from
// the paths. After an error, `take` may have had some of the files.
ZipRead readZip(std::string_view zip, const std::function<void(ZipFile&&)>& take, const ZipBounds& bounds = {});

// The zip format's CRC-32 of the bytes, as its entries carry it.
std::uint32_t crc32(std::string_view bytes);

}  // namespace quendrafel::zip
