#include "tools/maker/game_files.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace quendrafel::maker {

namespace {

constexpr int kEndOfFileMark = 26;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kTab = '\t';

// The list's bytes, read as the game reads a text file item by item.
class ItemReader {
public:
    explicit ItemReader(std::string_view bytes) : bytes_(bytes) {}

    bool atEnd() const { return at_ >= bytes_.size() || peek() == kEndOfFileMark; }

    // Empty when the game stops with "input past end".
    std::optional<std::string> item() {
        while (at_ < bytes_.size() && peek() == ' ') {
            ++at_;
        }
        if (atEnd()) {
            return std::nullopt;
        }
        std::string item;
        if (peek() == '"') {
            ++at_;
            while (at_ < bytes_.size() && bytes_[at_] != '"') {
                item += bytes_[at_++];
            }
            if (at_ < bytes_.size()) {
                ++at_;
            }
            while (at_ < bytes_.size() && (bytes_[at_] == ' ' || bytes_[at_] == kTab || bytes_[at_] == kLineFeed)) {
                ++at_;
            }
            if (at_ < bytes_.size() && bytes_[at_] == ',') {
                ++at_;
            } else if (at_ < bytes_.size() && bytes_[at_] == kCarriageReturn) {
                takeLineEnd();
            }
            return item;
        }
        while (at_ < bytes_.size() && peek() != kEndOfFileMark) {
            const char c = bytes_[at_];
            if (c == ',') {
                ++at_;
                return item;
            }
            if (c == kCarriageReturn) {
                takeLineEnd();
                return item;
            }
            ++at_;
            // The game ends a line at a lone line feed as well.
            if (c == kLineFeed) {
                return item;
            }
            if (c != kTab) {
                item += c;
            }
        }
        return item;
    }

private:
    int peek() const { return static_cast<unsigned char>(bytes_[at_]); }
    void takeLineEnd() {
        ++at_;
        if (at_ < bytes_.size() && bytes_[at_] == kLineFeed) {
            ++at_;
        }
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
};

std::string upperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

bool isFolder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool entryExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The entry of `folder` whose upper-case name is `wanted`: the exact name
// first, else the first such name in sorted order, as the game picks it.
std::optional<std::filesystem::path> findEntry(const std::filesystem::path& folder, const std::string& wanted) {
    if (entryExists(folder / wanted)) {
        return folder / wanted;
    }
    std::error_code error;
    std::optional<std::string> best;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (upperCase(name) == wanted && (!best || name < *best)) {
            best = name;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return folder / *best;
}

}  // namespace

LevelList readLevelList(std::string_view bytes) {
    LevelList list;
    ItemReader reader(bytes);
    while (!reader.atEnd()) {
        auto name = reader.item();
        if (!name) {
            list.fatal_error = 62;
            list.fatal_reason = "input past end: only blanks follow the last line break";
            return list;
        }
        if (list.names.size() == kMostLevels) {
            list.fatal_error = 9;
            list.fatal_reason =
                "index out of range: the list holds more than " + std::to_string(kMostLevels) + " names";
            return list;
        }
        list.names.push_back(std::move(*name));
    }
    return list;
}

NameLookup lookUpName(const std::filesystem::path& folder, std::string_view name) {
    NameLookup lookup;
    if (name.empty() || name.find_first_of("*?") != std::string_view::npos) {
        lookup.outcome = NameLookup::Outcome::kBadName;
        return lookup;
    }
    std::string wanted = upperCase(name);
    for (char& c : wanted) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = wanted.find('/', start);
        parts.push_back(wanted.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    std::filesystem::path at = wanted.front() == '/' ? std::filesystem::path("/") : folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == "." || part == "..") {
            at /= part;
            continue;
        }
        const auto found = findEntry(at, part);
        if (!found || !isFolder(*found)) {
            lookup.outcome = NameLookup::Outcome::kNoFolder;
            lookup.path = at / part;
            return lookup;
        }
        at = *found;
    }
    const std::string& last = parts.back();
    const auto found = last.empty() ? std::optional<std::filesystem::path>(at) : findEntry(at, last);
    if (!found) {
        lookup.outcome = NameLookup::Outcome::kMissing;
        lookup.path = at / last;
        return lookup;
    }
    lookup.path = *found;
    lookup.outcome = isFolder(*found) ? NameLookup::Outcome::kNotAFile : NameLookup::Outcome::kFound;
    return lookup;
}

std::string quotedName(std::string_view name) {
    std::string text = "\"";
    for (const char c : name) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F) {
            text += "\\x" + std::string(1, "0123456789abcdef"[code >> 4]) + "0123456789abcdef"[code & 15];
        } else {
            text += c;
        }
    }
    return text + "\"";
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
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

}  // namespace quendrafel::maker
