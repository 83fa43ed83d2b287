#include "tools/maker/game_files.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "services/files.hpp"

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

bool isFolder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

LevelList readLevelList(std::string_view bytes) {
    LevelList list;
    ItemReader reader(bytes);
    while (!reader.atEnd()) {
        auto name = reader.item();
        if (!name) {
            list.fatalError = 62;
            list.fatalReason = "input past end: only blanks follow the last line break";
            return list;
        }
        if (list.names.size() == kMostLevels) {
            list.fatalError = 9;
            list.fatalReason = "index out of range: the list holds more than " + std::to_string(kMostLevels) + " names";
            return list;
        }
        list.names.push_back(std::move(*name));
    }
    return list;
}

NameLookup lookUpName(const std::filesystem::path& folder, std::string_view name) {
    // The game's own lookup, so that the tool finds what the game would open.
    const FileLookup file = lookUpFile(name, folder.string());
    NameLookup lookup;
    lookup.path = file.path;
    switch (file.outcome) {
        case FileLookup::Outcome::Found:
            lookup.outcome = isFolder(lookup.path) ? NameLookup::Outcome::kNotAFile : NameLookup::Outcome::kFound;
            break;
        case FileLookup::Outcome::Missing:
            lookup.outcome = NameLookup::Outcome::kMissing;
            break;
        case FileLookup::Outcome::BadName:
            lookup.outcome = NameLookup::Outcome::kBadName;
            break;
        case FileLookup::Outcome::NoFolder:
            lookup.outcome = NameLookup::Outcome::kNoFolder;
            break;
    }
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
