#include "server/gallery/upload_guard.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "services/files.hpp"
#include "state/levels.hpp"
#include "state/sprites.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/zip_reader.hpp"

namespace quendrafel::server::gallery {
namespace {

// The zip reader has checked the directory whole; this reads it once more
// for what the reader does not keep: whether an entry is a symbolic link.
std::optional<std::string> firstLink(std::string_view zip) {
    auto number = [&zip](std::size_t at, int bytes) -> std::uint32_t {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = value << 8 | static_cast<unsigned char>(zip[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    constexpr std::size_t kEndBytes = 22;
    constexpr std::size_t kCentralBytes = 46;
    std::size_t end = zip.size() - kEndBytes + 1;
    while (end-- > 0) {
        if (number(end, 4) == 0x06054b50 && end + kEndBytes + number(end + 20, 2) == zip.size()) {
            break;
        }
    }
    const std::size_t count = number(end + 10, 2);
    std::size_t at = number(end + 16, 4);
    for (std::size_t i = 0; i < count && at + kCentralBytes <= zip.size(); ++i) {
        const std::uint32_t made_on = number(at + 4, 2) >> 8;
        const std::uint32_t mode = number(at + 38, 4) >> 16;
        const std::size_t name_bytes = number(at + 28, 2);
        constexpr std::uint32_t kUnix = 3;
        if (made_on == kUnix && (mode & 0170000U) == 0120000U) {
            return std::string(zip.substr(at + kCentralBytes, std::min<std::size_t>(name_bytes, 80)));
        }
        at += kCentralBytes + name_bytes + number(at + 30, 2) + number(at + 32, 2);
    }
    return std::nullopt;
}

// A name from the level list as the game resolves it below its folder, in
// upper case; nothing when the game would not read a file by it.
std::optional<std::string> listedPath(std::string_view name) {
    const auto listed = resolveListedName(name);
    if (!listed || listed->namesFolder) {
        return std::nullopt;
    }
    std::string path;
    for (const auto& part : listed->parts) {
        path += (path.empty() ? "" : "/") + part;
    }
    return path;
}

std::string shownPath(std::string_view name) { return maker::quotedName(name.substr(0, 80)); }

}  // namespace

GuardedUpload guardUpload(std::string_view zip) {
    GuardedUpload upload;
    if (zip.size() > kMostUploadBytes) {
        upload.reason = "the zip is larger than " + std::to_string(kMostUploadBytes / 1024) + " KiB";
        return upload;
    }
    maker::ZipBounds bounds;
    bounds.mostFiles = kMostUploadFiles;
    // The game reads at most a few kilobytes of any file.
    bounds.mostFileBytes = 64 * 1024;
    bounds.mostTotalBytes = std::size_t{1} << 20;
    std::vector<maker::ZipFile> files;
    const maker::ZipRead read = maker::readZip(
        zip, [&files](maker::ZipFile&& file) { files.push_back(std::move(file)); }, bounds);
    if (!read.error.empty()) {
        upload.reason = "the zip is refused: " + read.error;
        return upload;
    }
    if (!read.leftOut.empty()) {
        upload.reason = "the zip is refused: " + read.leftOut.front();
        return upload;
    }
    if (const auto link = firstLink(zip)) {
        upload.reason = "the zip is refused: " + shownPath(*link) + " is a symbolic link";
        return upload;
    }
    // The game finds files without regard to case: two names that differ
    // only in case would be one file to it.
    std::map<std::string, const maker::ZipFile*> by_upper;
    for (const auto& file : files) {
        const auto [place, fresh] = by_upper.emplace(upperCaseName(file.path), &file);
        if (!fresh) {
            upload.reason = "the zip is refused: " + shownPath(place->second->path) + " and " + shownPath(file.path) +
                            " differ only in case, and the game cannot tell them apart";
            return upload;
        }
    }
    const auto list_file = by_upper.find("LEV.INI");
    if (list_file == by_upper.end()) {
        upload.reason = "the zip holds no LEV.INI, the level list the game reads";
        return upload;
    }
    // The longest list the game takes: its most names, each the longest a name can be.
    const std::size_t most_list_bytes = static_cast<std::size_t>(kMostLevels) * (longestName() + 2);
    const std::string& list_bytes = list_file->second->bytes;
    if (list_bytes.size() > most_list_bytes) {
        upload.reason = "LEV.INI is longer than any level list the game reads";
        return upload;
    }
    const maker::LevelList list = maker::readLevelList(list_bytes);
    if (list.fatalError) {
        upload.reason = "LEV.INI stops the game before its first level (fatal error " +
                        std::to_string(*list.fatalError) + ": " + list.fatalReason + ")";
        return upload;
    }
    std::map<std::string, std::size_t> kept;  // upper-case path: the bytes kept
    kept["LEV.INI"] = list_bytes.size();
    for (const auto& name : list.names) {
        if (const auto path = listedPath(name)) {
            kept.emplace(*path, static_cast<std::size_t>(kLevelFileBytes));
        }
    }
    for (const auto sprite : kSpriteFiles) {
        kept.emplace(upperCaseName(sprite), static_cast<std::size_t>(kSpriteFileBytes));
    }
    for (auto& file : files) {
        const auto keep = kept.find(upperCaseName(file.path));
        if (keep == kept.end()) {
            upload.leftOut.push_back(shownPath(file.path) + " is not a file the game reads");
            continue;
        }
        if (file.bytes.size() > keep->second) {
            file.bytes.resize(keep->second);  // the game never reads further
        }
        upload.files.push_back({std::move(file.path), std::move(file.bytes)});
    }
    std::sort(upload.files.begin(), upload.files.end(),
              [](const KeptFile& a, const KeptFile& b) { return a.path < b.path; });
    return upload;
}

}  // namespace quendrafel::server::gallery
