// The few calls of the host's file system that the file rules stand on. Every
// system call of the file rules is here, so that another system needs only
// another version of this file; the rules themselves (names, case, the game
// folder's boundary, what is an error) live in services/files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quendrafel::file_system {

// The longest path the system takes; a longer name cannot name a file.
inline constexpr std::size_t kLongestPath = 4096;
// The longest name one entry of a folder may have, in bytes (NAME_MAX on
// POSIX systems; Windows takes 255 characters, which are as many bytes or more).
inline constexpr std::size_t kLongestEntryName = 255;

enum class EntryKind {
    None,    // nothing there, or a symbolic link that leads nowhere
    File,    // a regular file
    Folder,  // a folder
    Other,   // a FIFO, a device, a socket
};

struct Entry {
    EntryKind kind = EntryKind::None;
    bool link = false;  // the name itself is a symbolic link (followed for `kind`)
};

Entry lookAt(const std::string& path);

// The names in a folder, without "." and ".."; nothing when it cannot be read.
std::optional<std::vector<std::string>> folderNames(const std::string& folder);

// What tells one state of a folder's list of names from another: which
// folder it is and when an entry was last added, removed or renamed. Equal
// stamps (at the system's grain of time) mean the same names.
struct FolderStamp {
    std::uint64_t identity = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FolderStamp&) const = default;
};
std::optional<FolderStamp> folderStamp(const std::string& folder);

enum class Failure {
    None,
    NotFound,  // the file or a folder on the way is not there
    Refused,   // there, but not a regular file that may be read or made
};

// A regular file open for reading. Opening never waits: a FIFO or a device is
// refused at once, not read.
struct OpenFile {
    int handle = -1;
    std::uint64_t size = 0;
    Failure failure = Failure::None;
};
OpenFile openRegularFile(const std::string& path);

// Up to `most` bytes from the file; 0 at its end or on a failed read.
std::size_t readFrom(int handle, char* into, std::size_t most);

void closeFile(int handle);

// Makes an empty file, only where no entry of that name exists (not even a
// symbolic link, which is never followed here).
enum class Creation { Made, Exists, NotFound, Refused };
Creation createEmptyFile(const std::string& path);

// Makes a new folder, named `prefix` and six random characters, in `parent`.
// Empty (and `failure` says why) when it cannot be made. Its paths are the
// system's own, not game names.
std::filesystem::path makeFreshFolder(const std::filesystem::path& parent, const std::string& prefix,
                                      std::error_code& failure);

// A new file at `path` open for writing bytes, made only where no entry of
// that name exists (never written through a link); null, with `failure`
// set (file_exists when the name is taken), otherwise.
std::FILE* openNewFile(const std::filesystem::path& path, std::error_code& failure);

// Standard input and output carry bytes as they are (Windows would turn line
// feeds into carriage return and line feed); nothing to do elsewhere.
void useBinaryStandardStreams();

}  // namespace quendrafel::file_system
