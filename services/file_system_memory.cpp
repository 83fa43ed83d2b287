// The version for a build without a file system of its own (the web page):
// the game folder is a tree in memory, filled through memory_folder.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/file_system.hpp"
#include "services/memory_folder.hpp"

namespace quendrafel {

namespace {

// Keeps the whole game folder as one sorted map from a cleaned path to its node, so a folder's
// contents are the run of keys that start with its path and a slash. Each path given goes through
// pathOf first, which places it under the game folder. The memory_folder functions fill and prune
// the tree and choose the current folder, and the file_system functions look, list, open and read
// in it. An open file holds its own share of the bytes, so replacing or removing the entry leaves
// a running read intact. Nothing here locks, so calls must not overlap between threads.
struct Node {
    bool folder = false;
    std::shared_ptr<const std::string> bytes;  // a file's, shared with the opens of it
    std::uint64_t identity = 0;
    std::int64_t changes = 0;  // a folder's: names added or removed
};

// Every entry by its path from the game folder ("" is the folder itself).
std::map<std::string, Node> nodes;
// Runs on through clear(), so a folder made afterwards never has the stamp of an earlier one. The
// first identity given is 1, which leaves 0 to mean no entry in identityOf.
std::uint64_t last_identity = 0;
// The current folder's path from the game folder.
std::string current;

// `position` never passes the size of `bytes`; readFrom counts on that when it subtracts.
struct Open {
    std::shared_ptr<const std::string> bytes;
    std::size_t position = 0;
};
// A handle is an index into this list. Closed slots stay as empty places, since erasing one would
// shift the handles after it.
std::vector<std::optional<Open>> opens;

// Makes the game folder's own entry on first use and again after clear(). Functions call it before
// they search `nodes`, so that "" is found as a folder.
Node& root() {
    auto [place, made] = nodes.try_emplace("");
    if (made) {
        place->second.folder = true;
        place->second.identity = ++last_identity;
    }
    return place->second;
}

// The path from the game folder, "." and ".." taken as a system takes them
// (a relative path from the current folder); nothing for one that leaves the
// game folder.
std::optional<std::string> pathOf(std::string_view path) {
    // The parts are views into `current` and the caller's path, joined into a string of their own
    // before returning. With "A/B" current, "../c" gives A, B, then A, then "A/c"; "/c" gives "c".
    std::vector<std::string_view> parts;
    if (!path.starts_with('/') && !current.empty()) {
        // The current folder's parts are plain names, never "." or "..".
        for (std::string_view rest = current; !rest.empty();) {
            const std::size_t slash = rest.find('/');
            parts.push_back(rest.substr(0, slash));
            rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        }
    }
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Doubled and trailing slashes leave empty parts, so "a//b/" is the same key as "a/b".
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (parts.empty()) {
                return std::nullopt;
            }
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string joined;
    for (const std::string_view part : parts) {
        if (!joined.empty()) {
            joined += '/';
        }
        joined += part;
    }
    return joined;
}

// A name without a slash gives "", which is the key of the game folder itself.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

// The pointer stays good while other entries come and go, but not once its own entry is erased.
const Node* nodeAt(std::string_view path) {
    root();
    const auto at = pathOf(path);
    if (!at) {
        return nullptr;
    }
    const auto found = nodes.find(*at);
    return found == nodes.end() ? nullptr : &found->second;
}

// A new entry at `path` in an existing folder.
Node& addEntry(const std::string& path, bool folder) {
    // Indexing would quietly make a missing parent that is no folder, so callers see to it first
    // that the parent exists.
    nodes[parentOf(path)].changes += 1;
    Node& node = nodes[path];
    node.folder = folder;
    node.identity = ++last_identity;
    return node;
}

}  // namespace

namespace memory_folder {

// Returns false for a path outside the game folder, the game folder itself, a file where a folder
// is needed, or a folder at the place. No entry is added in those cases: whatever stands in the
// way already has its own folders above it.
bool putFile(std::string_view path, std::string bytes) {
    root();
    const auto at = pathOf(path);
    if (!at || at->empty()) {
        return false;
    }
    // The folders on the way, made where missing.
    for (std::size_t slash = at->find('/'); slash != std::string::npos; slash = at->find('/', slash + 1)) {
        const std::string folder = at->substr(0, slash);
        const auto found = nodes.find(folder);
        if (found == nodes.end()) {
            addEntry(folder, true);
        } else if (!found->second.folder) {
            return false;
        }
    }
    const auto found = nodes.find(*at);
    if (found != nodes.end() && found->second.folder) {
        return false;
    }
    // Replacing a file keeps its identity and its parent's count, because the folder's list of
    // names is the same.
    Node& node = found != nodes.end() ? found->second : addEntry(*at, false);
    node.bytes = std::make_shared<const std::string>(std::move(bytes));
    return true;
}

bool remove(std::string_view path) {
    root();
    const auto at = pathOf(path);
    if (!at || at->empty() || !nodes.contains(*at)) {
        return false;
    }
    // The slash keeps a removal of "A" from taking "AB" along. The keys are sorted, so all that
    // lies inside follows in one run.
    const std::string inside = *at + '/';
    for (auto entry = nodes.lower_bound(inside); entry != nodes.end() && entry->first.starts_with(inside);) {
        entry = nodes.erase(entry);
    }
    nodes.erase(*at);
    nodes[parentOf(*at)].changes += 1;
    // With the current folder gone, the game folder is current again.
    if (current == *at || current.starts_with(inside)) {
        current.clear();
    }
    return true;
}

bool enter(std::string_view path) {
    const auto at = pathOf(path);
    const Node* node = nodeAt(path);
    if (node == nullptr || !node->folder) {
        return false;
    }
    // A node was found, so pathOf gave a path and `at` holds a value.
    current = *at;
    return true;
}

std::string currentFolder() { return current; }

std::uint64_t identityOf(std::string_view path) {
    const Node* node = nodeAt(path);
    return node == nullptr ? 0 : node->identity;
}

// Old handles then read as ended, but their numbers are given out again by later opens.
void clear() {
    nodes.clear();
    opens.clear();
    current.clear();
}

}  // namespace memory_folder

namespace file_system {

Entry lookAt(const std::string& path) {
    const Node* node = nodeAt(path);
    if (node == nullptr) {
        return {};
    }
    return {node->folder ? EntryKind::Folder : EntryKind::File, false};
}

std::optional<std::vector<std::string>> folderNames(const std::string& folder) {
    const Node* node = nodeAt(folder);
    if (node == nullptr || !node->folder) {
        return std::nullopt;
    }
    const std::string at = *pathOf(folder);
    // For the game folder the prefix is empty and the loop runs over the whole map, its own "" key
    // included; the check for an empty name drops that one.
    const std::string prefix = at.empty() ? at : at + '/';
    std::vector<std::string> names;
    for (auto entry = nodes.lower_bound(prefix); entry != nodes.end() && entry->first.starts_with(prefix); ++entry) {
        const std::string_view name = std::string_view{entry->first}.substr(prefix.size());
        // A further slash means a deeper entry: listing "A" takes "A/x" but not "A/B/y", as "A/B"
        // has a key of its own.
        if (!name.empty() && name.find('/') == std::string_view::npos) {
            names.emplace_back(name);
        }
    }
    return names;
}

std::optional<FolderStamp> folderStamp(const std::string& folder) {
    const Node* node = nodeAt(folder);
    if (node == nullptr || !node->folder) {
        return std::nullopt;
    }
    // A count stands in for the time: stamps are compared for equality, and the count only grows.
    return FolderStamp{node->identity, node->changes};
}

OpenFile openRegularFile(const std::string& path) {
    const Node* node = nodeAt(path);
    if (node == nullptr) {
        return {-1, 0, Failure::NotFound};
    }
    if (node->folder) {
        return {-1, 0, Failure::Refused};
    }
    // Takes the lowest closed slot before growing the list.
    auto free = std::find_if(opens.begin(), opens.end(), [](const auto& open) { return !open.has_value(); });
    if (free == opens.end()) {
        free = opens.emplace(opens.end());
    }
    *free = Open{node->bytes, 0};
    return {static_cast<int>(free - opens.begin()), node->bytes->size(), Failure::None};
}

std::size_t readFrom(int handle, char* into, std::size_t most) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= opens.size() || !opens[static_cast<std::size_t>(handle)]) {
        return 0;
    }
    Open& open = *opens[static_cast<std::size_t>(handle)];
    // A file of 10 bytes read 8 at a time gives 8, 2 and then 0.
    const std::size_t count = std::min(most, open.bytes->size() - open.position);
    std::copy_n(open.bytes->data() + open.position, count, into);
    open.position += count;
    return count;
}

void closeFile(int handle) {
    if (handle >= 0 && static_cast<std::size_t>(handle) < opens.size()) {
        opens[static_cast<std::size_t>(handle)].reset();
    }
}

Creation createEmptyFile(const std::string& path) {
    root();
    const auto at = pathOf(path);
    if (!at || at->empty()) {
        // An empty path is the game folder, which is there already; no path at all means it led
        // outside.
        return at ? Creation::Exists : Creation::NotFound;
    }
    if (nodes.contains(*at)) {
        return Creation::Exists;
    }
    const auto parent = nodes.find(parentOf(*at));
    if (parent == nodes.end() || !parent->second.folder) {
        return Creation::NotFound;
    }
    // Even an empty file needs a string, since opening it asks `bytes` for its size.
    addEntry(*at, false).bytes = std::make_shared<const std::string>();
    return Creation::Made;
}

// Scratch folders and new files written through stdio are the tools' and
// the tests', never the game's.
std::filesystem::path makeFreshFolder(const std::filesystem::path& /*parent*/, const std::string& /*prefix*/,
                                      std::error_code& failure) {
    failure = std::make_error_code(std::errc::function_not_supported);
    return {};
}

std::FILE* openNewFile(const std::filesystem::path& /*path*/, std::error_code& failure) {
    failure = std::make_error_code(std::errc::function_not_supported);
    return nullptr;
}

void useBinaryStandardStreams() {}

}  // namespace file_system

}  // namespace quendrafel
