#include "services/files.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/file_opened.hpp"
#include "services/file_system.hpp"
#include "services/numbers.hpp"
#include "services/program_end.hpp"

namespace quendrafel {

namespace {

using file_system::EntryKind;

// The folder the game plays in.
const std::string kGameFolder = ".";

int errorOf(file_system::Failure failure) {
    return failure == file_system::Failure::NotFound ? kPathNotFound : kAccessRefused;
}

// A folder's names by their upper-case form, sorted by it, each with the
// entry it stands for (the first such name in byte order): listed once, not
// at every open, which in a folder of 100,000 names took a fifth of a second.
struct FolderIndex {
    std::string folder;
    file_system::FolderStamp stamp;
    std::vector<std::pair<std::string, std::string>> byUpperName;
};

// Every folder a name was looked up in; a game looks in a few.
std::vector<FolderIndex> folder_indexes;

bool exists(const std::string& path) {
    const file_system::Entry entry = file_system::lookAt(path);
    return entry.kind != EntryKind::None || entry.link;
}

// Lists `folder` into `index`; false when it cannot be read.
bool listInto(FolderIndex& index, const std::string& folder) {
    const auto names = file_system::folderNames(folder);
    if (!names) {
        return false;
    }
    auto& entries = index.byUpperName;
    entries.clear();
    entries.reserve(names->size());
    for (const std::string& name : *names) {
        entries.emplace_back(upperCaseName(name), name);
    }
    // By upper-case name, then by the name itself: the first of a kind wins.
    std::sort(entries.begin(), entries.end());
    entries.erase(
        std::unique(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        entries.end());
    return true;
}

const std::string* entryNamed(const FolderIndex& index, const std::string& wanted) {
    const auto& entries = index.byUpperName;
    const auto found = std::lower_bound(entries.begin(), entries.end(), wanted,
                                        [](const auto& entry, const std::string& key) { return entry.first < key; });
    return found != entries.end() && found->first == wanted ? &found->second : nullptr;
}

// The entry of `folder` whose upper-case name is `wanted` (already upper
// case): the exact name first, else the first such name in byte order.
std::optional<std::string> findEntry(const std::string& folder, const std::string& wanted) {
    std::string exact = folder + "/" + wanted;
    if (exists(exact)) {
        return exact;
    }
    auto kept = std::find_if(folder_indexes.begin(), folder_indexes.end(),
                             [&](const FolderIndex& index) { return index.folder == folder; });
    const auto stamp = file_system::folderStamp(folder);
    if (!stamp) {
        if (kept != folder_indexes.end()) {
            folder_indexes.erase(kept);
        }
        return std::nullopt;
    }
    if (kept == folder_indexes.end()) {
        folder_indexes.push_back(FolderIndex{folder, {}, {}});
        kept = folder_indexes.end() - 1;
    }
    FolderIndex& index = *kept;
    // The index is listed again when the folder changed, and when the name
    // is not in it or its entry is gone: a file made meanwhile within the
    // same tick of the folder's clock is still found.
    for (bool fresh = index.byUpperName.empty() || !(index.stamp == *stamp);; fresh = true) {
        if (fresh) {
            if (!listInto(index, folder)) {
                folder_indexes.erase(kept);
                return std::nullopt;
            }
            index.stamp = *stamp;
        }
        if (const std::string* name = entryNamed(index, wanted)) {
            std::string path = folder + "/" + *name;
            if (fresh || exists(path)) {
                return path;
            }
        }
        if (fresh) {
            return std::nullopt;
        }
    }
}

bool isAbsolute(const std::string& name) {
    const bool drive = name.size() >= 2 && name[1] == ':' && name[0] >= 'A' && name[0] <= 'Z';
    return name.front() == '/' || drive;
}

}  // namespace

std::size_t longestName() { return file_system::kLongestPath; }

std::string upperCaseName(std::string_view name) {
    std::string result(name);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

std::optional<ListedName> resolveListedName(std::string_view name) {
    // "\" separates folders as "/" does, so lists written for DOS keep
    // working.
    std::string wanted = upperCaseName(name);
    for (char& c : wanted) {
        if (c == '\\') {
            c = '/';
        }
    }
    // A level pack names files in its own folder only: the name's ".." parts
    // are resolved here, before any lookup, so none of them reaches the
    // system, where it could climb out through a linked folder.
    if (wanted.empty() || isAbsolute(wanted)) {
        return std::nullopt;
    }
    ListedName listed;
    std::string part;
    std::size_t start = 0;
    while (start <= wanted.size()) {
        const std::size_t slash = std::min(wanted.find('/', start), wanted.size());
        part = wanted.substr(start, slash - start);
        start = slash + 1;
        if (part == "..") {
            if (listed.parts.empty()) {
                return std::nullopt;
            }
            listed.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            listed.parts.push_back(part);
        }
    }
    // A name that ends in a separator, or in "." or "..", names a folder.
    listed.namesFolder = part.empty() || part == "." || part == "..";
    return listed;
}

FileLookup lookUpFile(std::string_view name, const std::string& game_folder) {
    using Outcome = FileLookup::Outcome;
    if (name.empty() || name.find_first_of("*?") != std::string_view::npos) {
        return {Outcome::BadName, {}, false};
    }
    if (name.size() > longestName()) {
        return {Outcome::Unnameable, {}, false};
    }
    const auto listed = resolveListedName(name);
    if (!listed) {
        return {Outcome::Outside, {}, false};
    }
    const std::vector<std::string>& parts = listed->parts;
    const bool names_folder = listed->namesFolder;
    const std::size_t folder_parts = names_folder ? parts.size() : parts.size() - 1;
    FileLookup found{Outcome::Found, game_folder, false};
    for (std::size_t i = 0; i < folder_parts; ++i) {
        // No entry's name holds a NUL, and the system would read the name
        // only up to it: another file's.
        const auto entry = parts[i].find('\0') == std::string::npos ? findEntry(found.path, parts[i]) : std::nullopt;
        const file_system::Entry kind = entry ? file_system::lookAt(*entry) : file_system::Entry{};
        if (kind.kind != EntryKind::Folder) {
            return {Outcome::NoFolder, found.path + "/" + parts[i], found.throughLink};
        }
        found.path = *entry;
        found.throughLink = found.throughLink || kind.link;
    }
    if (names_folder) {
        return found;
    }
    const std::string& last = parts.back();
    if (last.find('\0') != std::string::npos) {
        return {Outcome::Unnameable, found.path + "/" + last, found.throughLink};
    }
    if (auto entry = findEntry(found.path, last)) {
        found.path = std::move(*entry);
        return found;
    }
    return {Outcome::Missing, found.path + "/" + last, found.throughLink};
}

int lookupError(const FileLookup& file, FileUse use) {
    switch (file.outcome) {
        case FileLookup::Outcome::Found:
            return 0;
        case FileLookup::Outcome::Missing:
            if (use == FileUse::Text) {
                return kFileNotFound;
            }
            return file.throughLink ? kAccessRefused : 0;
        case FileLookup::Outcome::BadName:
        case FileLookup::Outcome::Outside:
            return kBadFileName;
        case FileLookup::Outcome::NoFolder:
            return kPathNotFound;
        case FileLookup::Outcome::Unnameable:
            return kAccessRefused;
    }
    return kAccessRefused;
}

int FileReader::open(const std::string& path) {
    close();
    const file_system::OpenFile file = file_system::openRegularFile(path);
    if (file.failure != file_system::Failure::None) {
        return errorOf(file.failure);
    }
    handle_ = file.handle;
    size_ = file.size;
    return 0;
}

void FileReader::close() {
    file_system::closeFile(handle_);
    handle_ = -1;
    size_ = 0;
    at_ = 0;
    filled_ = 0;
}

int FileReader::refill() {
    if (handle_ < 0) {
        return -1;
    }
    at_ = 0;
    filled_ = file_system::readFrom(handle_, buffer_.data(), buffer_.size());
    return filled_ == 0 ? -1 : static_cast<unsigned char>(buffer_[0]);
}

FileStart readFileStart(const std::string& path, std::size_t most) {
    FileStart start;
    FileReader reader;
    start.error = reader.open(path);
    start.size = reader.size();
    for (int c = reader.peek(); c != -1 && start.bytes.size() < most; c = reader.peek()) {
        start.bytes += static_cast<char>(c);
        reader.take();
    }
    return start;
}

namespace {

FileReader open_file;

// The file a game name means, or the name's fatal error.
FileLookup resolveName(std::string_view name, FileUse use, std::source_location where) {
    FileLookup file = lookUpFile(name, kGameFolder);
    if (const int error = lookupError(file, use)) {
        fatalError(error, where);
    }
    return file;
}

void openForReading(const std::string& path, std::source_location where) {
    closeAllFiles();
    if (const int error = open_file.open(path)) {
        fatalError(error, where);
    }
}

}  // namespace

void openTextFile(std::string_view name, std::source_location where) {
    const FileLookup file = resolveName(name, FileUse::Text, where);
    openForReading(file.path, where);
    reportOpenedFile({name, file.path, false});
}

bool atEndOfFile() { return atEndOfItems(open_file); }

std::string readItem(std::source_location where) {
    ItemRead read = readItemFrom(open_file, longestName());
    if (read.error != 0) {
        fatalError(read.error, where);
    }
    return std::move(read.item);
}

void openByteFile(std::string_view name, std::source_location where) {
    const FileLookup file = resolveName(name, FileUse::Bytes, where);
    if (file.outcome == FileLookup::Outcome::Missing) {
        switch (file_system::createEmptyFile(file.path)) {
            case file_system::Creation::Made:
            case file_system::Creation::Exists:
                break;
            case file_system::Creation::NotFound:
                fatalError(kPathNotFound, where);
            case file_system::Creation::Refused:
                fatalError(kAccessRefused, where);
        }
    }
    openForReading(file.path, where);
    reportOpenedFile({name, file.path, file.outcome == FileLookup::Outcome::Missing});
}

std::string readChars(float count) {
    const int wanted = roundToInteger(count);
    std::string text;
    for (int i = 0; i < wanted; ++i) {
        const int c = open_file.peek();
        if (c == -1) {
            break;
        }
        text += static_cast<char>(c);
        open_file.take();
    }
    return text;
}

int charCode(std::string_view text) { return text.empty() ? -1 : static_cast<unsigned char>(text.front()); }

void closeFile() { closeAllFiles(); }

void closeAllFiles() { open_file.close(); }

}  // namespace quendrafel
