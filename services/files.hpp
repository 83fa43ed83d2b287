// Files in the game folder, one open at a time: a text file read item by
// item, or a byte file read byte by byte. Names match without regard to case
// and never lead out of the game folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/items.hpp"
#include "services/program_end.hpp"

namespace quendrafel {

// A level name is cut here: no longer name can name a file.
std::size_t longestName();

// The name with a to z taken as A to Z, the only letters a lookup folds; a
// missing file is created under this name.
std::string upperCaseName(std::string_view name);

// Where a game name leads in `game_folder`, found as the file operations find
// it, without opening or creating anything. "\" separates folders as "/"
// does, and every part matches without regard to case: the exact upper-case
// spelling first, else the first matching name in byte order.
struct FileLookup {
    enum class Outcome {
        Found,       // `path` is there; opening it tells whether it can be read
        Missing,     // a byte file would be created as `path`
        BadName,     // empty, or holds "*" or "?": fatal error 64
        Outside,     // absolute, or its ".." parts climb above the game folder: fatal error 64
        NoFolder,    // `path`, a folder on the way, does not exist: fatal error 76
        Unnameable,  // holds a NUL byte or is longer than any path: fatal error 75
    };
    Outcome outcome = Outcome::Missing;
    std::string path;
    // A folder on the way is a symbolic link: followed to read, but a missing
    // file is not created behind it.
    bool throughLink = false;
};
FileLookup lookUpFile(std::string_view name, const std::string& game_folder);

// A name as the lookup takes it below the game folder: upper case, "\" or
// "/" between parts, "." and ".." resolved; nothing when it is absolute or
// climbs out.
struct ListedName {
    std::vector<std::string> parts;
    bool namesFolder = false;  // it ends in a separator, "." or ".."
};
std::optional<ListedName> resolveListedName(std::string_view name);

enum class FileUse { Text, Bytes };

// The fatal error with which opening the looked-up file stops before the file
// itself is tried; 0 when it was found, or when a byte file is to be made.
int lookupError(const FileLookup& file, FileUse use);

// An existing regular file read through a small buffer, as the game reads
// the files it opens.
class FileReader final : public ByteSource {
public:
    FileReader() = default;
    ~FileReader() override { close(); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // 0, or the fatal error of opening it: 75 for anything but a readable
    // regular file (a folder, a FIFO, a device), 76 when it is not there.
    int open(const std::string& path);
    void close();
    // The file's length when it was opened.
    std::uint64_t size() const { return size_; }

    int peek() override { return at_ < filled_ ? static_cast<unsigned char>(buffer_[at_]) : refill(); }
    void take() override { ++at_; }

private:
    int refill();

    int handle_ = -1;
    std::uint64_t size_ = 0;
    std::array<char, 4096> buffer_{};
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
};

// The first `most` bytes of an existing file, opened as the game opens it:
// the bytes, the file's whole length, and 0 or the fatal error of opening it.
struct FileStart {
    std::string bytes;
    std::uint64_t size = 0;
    int error = 0;
};
FileStart readFileStart(const std::string& path, std::size_t most);

void openTextFile(std::string_view name, std::source_location where = std::source_location::current());
std::string readItem(std::source_location where = std::source_location::current());
bool atEndOfFile();

// A missing byte file is created empty under the upper-case name.
void openByteFile(std::string_view name, std::source_location where = std::source_location::current());
std::string readChars(float count);

// The code of the first character, -1 for the empty text.
int charCode(std::string_view text);

// The game's CLOSE: it closes the file the game has open (it only ever has
// one), by the name the game's code uses.
void closeFile();
// Every file the services hold, for the program's end and a fresh start.
void closeAllFiles();

}  // namespace quendrafel
