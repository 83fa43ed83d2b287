// The few calls of the host's file system that the file rules stand on. Every
// system call of the file rules is here, so that another system needs only
// another version of this file; the rules themselves (names, case, the game
// folder's boundary, what is an error) live in services/files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quendrafel::file_system {

// The longest path the system takes; a longer name cannot name a file.
inline constexpr std::size_t kLongestPath = 4096;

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

}  // namespace quendrafel::file_system
