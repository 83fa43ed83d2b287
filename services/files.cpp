#include "services/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "services/file_opened.hpp"
#include "services/numbers.hpp"
#include "services/program_end.hpp"

namespace quendrafel {

namespace {

constexpr int kEndOfFileMark = 26;  // Ctrl-Z ends a text file
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kTab = 9;

std::FILE* open_file = nullptr;

bool exists(const std::string& path, struct stat* info = nullptr) {
    struct stat ignored {};
    return ::stat(path.c_str(), info != nullptr ? info : &ignored) == 0;
}

// The entry of `folder` whose upper-case name is `wanted` (already upper
// case): the exact name first, else the first such name in sorted order.
std::optional<std::string> findEntry(const std::string& folder, const std::string& wanted) {
    // No entry's name holds a NUL, and the system would read the name only up
    // to it: another file's.
    if (wanted.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const std::string exact = folder + "/" + wanted;
    if (exists(exact)) {
        return exact;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entry_name = entry->d_name;
        if (upperCaseName(entry_name) == wanted && (!best || entry_name < *best)) {
            best = entry_name;
        }
    }
    ::closedir(dir);
    if (!best) {
        return std::nullopt;
    }
    return folder + "/" + *best;
}

}  // namespace

std::string upperCaseName(std::string_view name) {
    std::string result(name);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

FileLookup lookUpFile(std::string_view name, const std::string& base_folder) {
    if (name.empty() || name.find_first_of("*?") != std::string_view::npos) {
        return {FileLookup::Outcome::BadName, {}};
    }
    // "\" separates folders as "/" does, so lists written for other systems
    // keep working.
    std::string wanted = upperCaseName(name);
    for (char& c : wanted) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = wanted.find('/', start);
        parts.push_back(wanted.substr(start, slash - start));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    std::string folder = wanted.front() == '/' ? std::string{} : base_folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == "." || part == "..") {
            folder += "/" + part;
            continue;
        }
        const auto found = findEntry(folder.empty() ? std::string{"/"} : folder, part);
        struct stat info {};
        if (!found || !exists(*found, &info) || !S_ISDIR(info.st_mode)) {
            return {FileLookup::Outcome::NoFolder, folder + "/" + part};
        }
        folder = *found;
    }
    const std::string& last = parts.back();
    if (last.empty()) {
        return {FileLookup::Outcome::Found, folder.empty() ? std::string{"/"} : folder};
    }
    if (auto found = findEntry(folder.empty() ? std::string{"/"} : folder, last)) {
        return {FileLookup::Outcome::Found, std::move(*found)};
    }
    return {FileLookup::Outcome::Missing, folder + "/" + last};
}

namespace {

// The file a game name means, or the name's fatal error.
FileLookup resolveName(std::string_view name, std::source_location where) {
    FileLookup file = lookUpFile(name, ".");
    if (file.outcome == FileLookup::Outcome::BadName) {
        fatalError(kBadFileName, where);
    }
    if (file.outcome == FileLookup::Outcome::NoFolder) {
        fatalError(kPathNotFound, where);
    }
    return file;
}

void openForReading(const std::string& path, std::source_location where) {
    closeAllFiles();
    // Only regular files are read. Opening without blocking lets a FIFO (or a
    // terminal) be refused at once instead of waiting for ever for a writer;
    // on a regular file the flag changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fatalError(errno == ENOENT || errno == ENOTDIR ? kPathNotFound : kAccessRefused, where);
    }
    struct stat info {};
    std::FILE* file = nullptr;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (file = ::fdopen(fd, "rb")) == nullptr) {
        ::close(fd);
        fatalError(kAccessRefused, where);
    }
    open_file = file;
}

int peekByte() {
    if (open_file == nullptr) {
        return EOF;
    }
    const int c = std::getc(open_file);
    if (c != EOF) {
        std::ungetc(c, open_file);
    }
    return c;
}

int takeByte() { return open_file == nullptr ? EOF : std::getc(open_file); }

// Takes a carriage return and a line feed directly after it.
void takeLineEnd() {
    takeByte();
    if (peekByte() == kLineFeed) {
        takeByte();
    }
}

}  // namespace

void openTextFile(std::string_view name, std::source_location where) {
    const FileLookup file = resolveName(name, where);
    if (file.outcome == FileLookup::Outcome::Missing) {
        fatalError(kFileNotFound, where);
    }
    openForReading(file.path, where);
    reportOpenedFile({name, file.path, false});
}

bool atEndOfFile() {
    const int next = peekByte();
    return next == EOF || next == kEndOfFileMark;
}

std::string readItem(std::source_location where) {
    while (peekByte() == ' ') {
        takeByte();
    }
    if (atEndOfFile()) {
        fatalError(kInputPastEnd, where);
    }
    std::string item;
    if (peekByte() == '"') {
        takeByte();
        for (int c = takeByte(); c != EOF && c != '"'; c = takeByte()) {
            item += static_cast<char>(c);
        }
        for (int c = peekByte(); c == ' ' || c == kTab || c == kLineFeed; c = peekByte()) {
            takeByte();
        }
        if (peekByte() == ',') {
            takeByte();
        } else if (peekByte() == kCarriageReturn) {
            takeLineEnd();
        }
        return item;
    }
    while (true) {
        const int c = peekByte();
        if (c == EOF || c == kEndOfFileMark) {
            return item;
        }
        if (c == ',') {
            takeByte();
            return item;
        }
        if (c == kCarriageReturn) {
            takeLineEnd();
            return item;
        }
        takeByte();
        // A line feed on its own ends the line too, so lists saved with Unix
        // line ends still give one name a line.
        if (c == kLineFeed) {
            return item;
        }
        if (c != kTab) {
            item += static_cast<char>(c);
        }
    }
}

void openByteFile(std::string_view name, std::source_location where) {
    const FileLookup file = resolveName(name, where);
    if (file.outcome == FileLookup::Outcome::Missing) {
        if (file.path.find('\0') != std::string::npos) {
            fatalError(kAccessRefused, where);  // a name no file can have
        }
        const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST) {
            fatalError(errno == ENOENT || errno == ENOTDIR ? kPathNotFound : kAccessRefused, where);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    openForReading(file.path, where);
    reportOpenedFile({name, file.path, file.outcome == FileLookup::Outcome::Missing});
}

std::string readChars(float count) {
    const int wanted = roundToInteger(count);
    std::string text;
    for (int i = 0; i < wanted; ++i) {
        const int c = takeByte();
        if (c == EOF) {
            break;
        }
        text += static_cast<char>(c);
    }
    return text;
}

int charCode(std::string_view text) { return text.empty() ? -1 : static_cast<unsigned char>(text.front()); }

void closeFile() { closeAllFiles(); }

void closeAllFiles() {
    if (open_file != nullptr) {
        std::fclose(open_file);
        open_file = nullptr;
    }
}

}  // namespace quendrafel
