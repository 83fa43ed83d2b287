/*
 * Unpacks a zip held in memory and hands each file to a callback once its size and checksum agree
 * with the directory. readZip lets readDirectory turn the central directory into entries and
 * placeEntries give those entries their paths; an error from either ends the read before the
 * callback has run. Bodies are then unpacked one by one in directory order, so a broken one is
 * found only after earlier files were handed over. Errors travel as text, and an empty string
 * means none.
 */
#include "storage/zip_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "services/files.hpp"
#include "storage/inflate.hpp"

namespace quendrafel::zip {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// The fixed part of each record; names, extra fields and comments of varying length follow it.
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;
// The end record gives its comment's length in two bytes, so it cannot be longer.
constexpr std::size_t kLongestComment = 0xFFFF;

// Little-endian numbers at a place the caller has checked lies in the zip.
std::uint32_t number(std::string_view zip, std::size_t at, int bytes) {
    // Starts at the last byte, the highest: 0x34, 0x12 gives 0x1234. At most 4 bytes fit the
    // result.
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(zip[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// A name as the page shows it: a pathological one cut short.
std::string shown(std::string_view name) {
    constexpr std::size_t kLongestShown = 80;
    std::string text(name.substr(0, kLongestShown));
    if (name.size() > kLongestShown) {
        text += "...";
    }
    return "\"" + text + "\"";
}

// readDirectory fills everything but `path` and `leftOut`, which placeEntries sets. The three
// places are offsets into the whole zip.
struct Entry {
    std::string name;  // as the zip spells it
    std::string path;  // below the folder; a folder's ends in "/"
    bool folder = false;
    bool leftOut = false;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::size_t packedBytes = 0;
    std::size_t bytes = 0;
    std::size_t start = 0;      // its local header
    std::size_t dataStart = 0;  // its body, to `end`
    std::size_t end = 0;
};

// The parts of a name below the folder joined by "/", or why it has none.
std::optional<std::string> cleanPath(std::string_view name, std::string& problem) {
    // Refuses absolute names in either slash style and drive names such as "C:".
    if (name.empty() || name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':')) {
        problem = shown(name) + " would lie outside the folder";
        return std::nullopt;
    }
    if (name.find('\0') != std::string_view::npos) {
        problem = shown(name) + ": no file can have this name";
        return std::nullopt;
    }
    std::string path;
    std::size_t at = 0;
    // Both slashes part a name, and empty parts and "." vanish, so "a//./b\c" becomes "a/b/c". A
    // ".." is refused even where it would stay inside, as in "a/../b".
    while (at <= name.size()) {
        const std::size_t stop = std::min(name.find_first_of("/\\", at), name.size());
        const std::string_view part = name.substr(at, stop - at);
        at = stop + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            problem = shown(name) + " would lie outside the folder";
            return std::nullopt;
        }
        path += (path.empty() ? "" : "/") + std::string(part);
    }
    // A folder comes out without its closing slash, "a/b/" as "a/b". A name such as "./" gives an
    // empty path, which placeEntries accepts only for a folder.
    return path;
}

std::string pathProblem(const std::string& path, const ZipBounds& bounds) {
    if (path.size() > longestName()) {
        return shown(path) + ": a path holds at most " + std::to_string(longestName()) + " bytes";
    }
    std::size_t parts = 0;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t stop = std::min(path.find('/', at), path.size());
        if (stop - at > bounds.longestPart) {
            return shown(path) + ": a name holds at most " + std::to_string(bounds.longestPart) + " bytes";
        }
        // The file's own name counts as a part, so the message gives one folder fewer than
        // mostParts.
        if (++parts > bounds.mostParts) {
            return shown(path) + " lies more than " + std::to_string(bounds.mostParts - 1) + " folders deep";
        }
        at = stop + 1;
    }
    return "";
}

// The central directory's entries, each checked against the file: the
// zip's structure, not yet its names.
std::string readDirectory(std::string_view zip, const ZipBounds& bounds, std::vector<Entry>& entries) {
    // Also keeps the subtractions below from wrapping.
    if (zip.size() < kEndBytes) {
        return "it is not a zip file that can be read (too short)";
    }
    // The end record, within the longest comment of the end.
    std::optional<std::size_t> end;
    const std::size_t lowest = zip.size() - kEndBytes > kLongestComment ? zip.size() - kEndBytes - kLongestComment : 0;
    // Searches backwards from the last place the record could be. The loop lowers `at` before its
    // first use, hence the + 1.
    for (std::size_t at = zip.size() - kEndBytes + 1; at-- > lowest;) {
        // The comment must end exactly where the file does, so signature bytes that merely occur
        // inside a comment are passed over unless their length happens to fit too.
        if (number(zip, at, 4) == kEndSignature && at + kEndBytes + number(zip, at + 20, 2) == zip.size()) {
            end = at;
            break;
        }
    }
    if (!end) {
        return "it is not a zip file that can be read (no end record)";
    }
    const std::size_t count = number(zip, *end + 10, 2);
    const std::size_t directory_bytes = number(zip, *end + 12, 4);
    const std::size_t directory = number(zip, *end + 16, 4);
    // Both part numbers must be 0, and the entries in this part must equal the entries in all.
    if (number(zip, *end + 4, 2) != 0 || number(zip, *end + 6, 2) != 0 || number(zip, *end + 8, 2) != count) {
        return "it is a zip of several parts";
    }
    // Fields with all bits set are ZIP64's sign that the real value stands elsewhere.
    if (count == 0xFFFF || directory_bytes == 0xFFFFFFFFU || directory == 0xFFFFFFFFU) {
        return "it is a ZIP64 zip, which no game folder needs";
    }
    // Compared by subtraction, as the sum of two 32-bit fields could wrap where size_t has 32
    // bits.
    if (directory > *end || directory_bytes > *end - directory) {
        return "its directory lies outside the file";
    }
    std::size_t files = 0;
    std::size_t at = directory;
    const std::size_t directory_end = directory + directory_bytes;
    for (std::size_t i = 0; i < count; ++i) {
        // `at` moves only by sizes checked against directory_end, so this difference cannot wrap.
        if (directory_end - at < kCentralBytes || number(zip, at, 4) != kCentralSignature) {
            return "its directory is broken";
        }
        Entry entry;
        const std::uint32_t flags = number(zip, at + 8, 2);
        entry.method = static_cast<std::uint16_t>(number(zip, at + 10, 2));
        entry.crc = number(zip, at + 16, 4);
        entry.packedBytes = number(zip, at + 20, 4);
        entry.bytes = number(zip, at + 24, 4);
        const std::size_t name_bytes = number(zip, at + 28, 2);
        // The name, extra field and comment that follow the fixed part; all three have to be
        // skipped to reach the next entry.
        const std::size_t rest = name_bytes + number(zip, at + 30, 2) + number(zip, at + 32, 2);
        entry.start = number(zip, at + 42, 4);
        if (directory_end - at - kCentralBytes < rest) {
            return "its directory is broken";
        }
        entry.name = std::string(zip.substr(at + kCentralBytes, name_bytes));
        at += kCentralBytes + rest;
        entry.folder = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
        // Folders are not counted towards the limit.
        if (!entry.folder && ++files > bounds.mostFiles) {
            return "it holds more than " + std::to_string(bounds.mostFiles) + " files";
        }
        if (entry.packedBytes == 0xFFFFFFFFU || entry.bytes == 0xFFFFFFFFU || entry.start == 0xFFFFFFFFU) {
            return "it is a ZIP64 zip, which no game folder needs";
        }
        // The body after the local header, whose name and extra field may
        // differ in length from the directory's.
        if (entry.start > directory || directory - entry.start < kLocalBytes ||
            number(zip, entry.start, 4) != kLocalSignature) {
            return shown(entry.name) + " lies outside the file";
        }
        // A header at 0 with a 7-byte name and no extra field puts the body at 37.
        entry.dataStart =
            entry.start + kLocalBytes + number(zip, entry.start + 26, 2) + number(zip, entry.start + 28, 2);
        // Bodies must end before the directory begins, so readZip can cut them out without
        // checking again.
        if (entry.dataStart > directory || directory - entry.dataStart < entry.packedBytes) {
            return shown(entry.name) + " lies outside the file";
        }
        entry.end = entry.dataStart + entry.packedBytes;
        // A folder's body is never unpacked, so its method and sizes do not matter.
        if (!entry.folder) {
            if ((flags & 1) != 0) {
                return shown(entry.name) + " is encrypted";
            }
            if (entry.method != 0 && entry.method != 8) {
                return shown(entry.name) + " is packed in a way the editor does not read (method " +
                       std::to_string(entry.method) + ")";
            }
            // Method 0 stores the bytes as they are, so both sizes must be the same.
            if (entry.method == 0 && entry.packedBytes != entry.bytes) {
                return shown(entry.name) + ": its sizes disagree";
            }
        }
        entries.push_back(std::move(entry));
    }
    // Every body once: entries sharing bytes would inflate one body many times.
    std::vector<const Entry*> by_place;
    // The pointers stay good because `entries` no longer grows.
    by_place.reserve(entries.size());
    for (const Entry& entry : entries) {
        by_place.push_back(&entry);
    }
    std::stable_sort(by_place.begin(), by_place.end(),
                     [](const Entry* a, const Entry* b) { return a->start < b->start; });
    // In order of start, comparing neighbours is enough to find an overlap. A body ending at 50
    // allows the next header at 50, but not at 49.
    for (std::size_t i = 1; i < by_place.size(); ++i) {
        if (by_place[i]->start < by_place[i - 1]->end) {
            return shown(by_place[i - 1]->name) + " and " + shown(by_place[i]->name) + " overlap in the file";
        }
    }
    return "";
}

// The entries' paths below the folder, checked against each other.
std::string placeEntries(std::vector<Entry>& entries, const ZipBounds& bounds, std::string& top_folder) {
    for (Entry& entry : entries) {
        std::string problem;
        const std::optional<std::string> path = cleanPath(entry.name, problem);
        if (!path) {
            return problem;
        }
        if (path->empty() && !entry.folder) {
            return shown(entry.name) + ": no file can have this name";
        }
        entry.path = *path;
    }
    // One folder around every file is the game folder itself.
    const Entry* first_file = nullptr;
    // Any file would do here: a folder around everything is also the first part of this file's
    // path.
    for (const Entry& entry : entries) {
        if (!entry.folder) {
            first_file = &entry;
            break;
        }
    }
    if (first_file != nullptr && first_file->path.find('/') != std::string::npos) {
        // The slash stays on, so that "GAME/" does not match "GAME2/A".
        const std::string top = first_file->path.substr(0, first_file->path.find('/') + 1);
        // The folder's own entry has the path "GAME" without a slash, hence the second test.
        const bool around_all = std::all_of(entries.begin(), entries.end(), [&top](const Entry& entry) {
            return entry.path.compare(0, top.size(), top) == 0 || (entry.folder && entry.path + "/" == top);
        });
        if (around_all) {
            top_folder = top.substr(0, top.size() - 1);
            for (Entry& entry : entries) {
                // "GAME/A" becomes "A", and the folder's own entry becomes empty and is skipped
                // from here on. Only one such folder is taken off.
                entry.path = entry.path.size() > top.size() ? entry.path.substr(top.size()) : "";
            }
        }
    }
    std::vector<std::string> names;  // files as they are, folders ending in "/"
    std::size_t total = 0;
    for (Entry& entry : entries) {
        if (entry.path.empty()) {
            continue;  // the folder itself
        }
        // Checked after the outer folder is gone, so that one does not count towards length or
        // depth.
        if (const std::string problem = pathProblem(entry.path, bounds); !problem.empty()) {
            return problem;
        }
        names.push_back(entry.folder ? entry.path + "/" : entry.path);
        if (entry.folder) {
            continue;
        }
        // A file left out adds nothing to the total, but its name still takes part in the clash
        // check below.
        if (entry.bytes > bounds.mostFileBytes) {
            entry.leftOut = true;
        } else {
            total += entry.bytes;
        }
    }
    // These are the sizes the directory claims; readZip later holds each body to its claim.
    if (total > bounds.mostTotalBytes) {
        return "its files add up to more than " + std::to_string(bounds.mostTotalBytes >> 20) + " MiB";
    }
    // A file named as a folder of another file's path, or twice: the folder
    // cannot hold both.
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // A folder may be listed more than once without harm.
        if (name.back() == '/') {
            continue;
        }
        if (i + 1 < names.size() && names[i + 1] == name) {
            return shown(name) + " is in the zip twice";
        }
        const std::string below = name + "/";
        // The next name is not enough to look at, since "." sorts before "/": among "A", "A.B" and
        // "A/C", the clash with "A" is two places on. The search goes straight to the first name
        // from "A/" onwards.
        const auto inside = std::lower_bound(names.begin(), names.end(), below);
        if (inside != names.end() && inside->compare(0, below.size(), below) == 0) {
            return *inside == below
                       ? shown(name) + " is both a file and a folder"
                       : shown(name) + " is a file, and " + shown(*inside) + " needs a folder of that name";
        }
    }
    return "";
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
    // Built on the first call and shared by later ones: for each byte value, what eight shifts by
    // one bit make of it.
    static const std::array<std::uint32_t, 256> kTable = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            table[n] = c;
        }
        return table;
    }();
    // Starting from all ones makes leading zero bytes count. With no bytes at all, the final
    // inversion gives 0.
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        crc = kTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// `take` is called during the read, once for each good file. A caller that wants all or nothing
// has to drop what it took if `error` comes back set.
ZipRead readZip(std::string_view zip, const std::function<void(ZipFile&&)>& take, const ZipBounds& bounds) {
    ZipRead read;
    std::vector<Entry> entries;
    read.error = readDirectory(zip, bounds, entries);
    if (read.error.empty()) {
        read.error = placeEntries(entries, bounds, read.topFolder);
    }
    if (!read.error.empty()) {
        return read;
    }
    for (const Entry& entry : entries) {
        if (entry.folder || entry.path.empty()) {
            continue;
        }
        if (entry.leftOut) {
            read.leftOut.push_back(shown(entry.name) + " (" + std::to_string(entry.bytes) +
                                   " bytes) was left out, far larger than any file the game reads");
            continue;
        }
        ZipFile file{entry.path, {}};
        const std::string_view body = zip.substr(entry.dataStart, entry.packedBytes);
        if (entry.method == 0) {
            file.bytes = std::string(body);
        } else {
            // The claimed size is the bound, so a body cannot unpack to more than placeEntries has
            // added up.
            switch (inflateRaw(body, entry.bytes, file.bytes)) {
                case Inflated::kTooLong:
                    read.error = shown(entry.name) + " inflates to more than the " + std::to_string(entry.bytes) +
                                 " bytes its header says";
                    return read;
                case Inflated::kBroken:
                    read.error = shown(entry.name) + " cannot be inflated: its data is broken";
                    return read;
                case Inflated::kWhole:
                    break;
            }
            // The bound catches only too many bytes; too few end as kWhole and are caught here.
            if (file.bytes.size() != entry.bytes) {
                read.error = shown(entry.name) + " inflates to fewer bytes than its header says";
                return read;
            }
        }
        // Stored and inflated bodies both pass here, before `take` sees them.
        if (crc32(file.bytes) != entry.crc) {
            read.error = shown(entry.name) + " is damaged: its checksum does not match";
            return read;
        }
        take(std::move(file));
        // Counts only files handed over, so after an error it tells how many had been taken.
        ++read.filesRead;
    }
    return read;
}

}  // namespace quendrafel::zip
