// The POSIX version.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "services/file_system.hpp"

namespace quendrafel::file_system {

// Answers the file rules with direct POSIX calls and keeps no state of its own between them.
// Results of stat become an EntryKind through kindOf, and errno becomes a Failure through
// failureOf. Handles are plain file descriptors, which the caller gives back through closeFile,
// while openNewFile hands its descriptor over to the stream it returns.
static_assert(kLongestPath == PATH_MAX, "the longest path is the system's");

namespace {

EntryKind kindOf(const struct stat& info) {
    if (S_ISREG(info.st_mode)) {
        return EntryKind::File;
    }
    if (S_ISDIR(info.st_mode)) {
        return EntryKind::Folder;
    }
    return EntryKind::Other;
}

// ENOTDIR means a part on the way is something other than a folder, so the file cannot be there.
// Other errors, such as a lack of rights, count as refused.
Failure failureOf(int error) { return error == ENOENT || error == ENOTDIR ? Failure::NotFound : Failure::Refused; }

}  // namespace

Entry lookAt(const std::string& path) {
    struct stat info {};
    // lstat sees the link itself; the stat below then follows it. A link that leads nowhere keeps
    // kind None with `link` set.
    if (::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    Entry entry;
    entry.link = S_ISLNK(info.st_mode);
    if (entry.link && ::stat(path.c_str(), &info) != 0) {
        return entry;
    }
    entry.kind = kindOf(info);
    return entry;
}

std::optional<std::vector<std::string>> folderNames(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

std::optional<FolderStamp> folderStamp(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // Inode numbers are unique only within one device, so the device is mixed into the upper bits.
    const auto identity = (static_cast<std::uint64_t>(info.st_dev) << 40) ^ static_cast<std::uint64_t>(info.st_ino);
    return FolderStamp{identity, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

OpenFile openRegularFile(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {-1, 0, failureOf(errno)};
    }
    struct stat info {};
    // Asks the descriptor, not the path, so the answer is about the very file opened even if the
    // name has since changed hands.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {-1, 0, Failure::Refused};
    }
    return {fd, static_cast<std::uint64_t>(info.st_size), Failure::None};
}

std::size_t readFrom(int handle, char* into, std::size_t most) {
    while (true) {
        const ssize_t got = ::read(handle, into, most);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        // A signal may interrupt a read before any byte has come; that is tried again, not taken
        // for the end.
        if (errno != EINTR) {
            return 0;
        }
    }
}

void closeFile(int handle) {
    if (handle >= 0) {
        ::close(handle);
    }
}

Creation createEmptyFile(const std::string& path) {
    // O_EXCL makes the check and the creation one step, so an entry that appears meanwhile is
    // never opened.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return Creation::Made;
    }
    if (errno == EEXIST) {
        return Creation::Exists;
    }
    return failureOf(errno) == Failure::NotFound ? Creation::NotFound : Creation::Refused;
}

std::filesystem::path makeFreshFolder(const std::filesystem::path& parent, const std::string& prefix,
                                      std::error_code& failure) {
    // mkdtemp writes the chosen characters over the six X's in place, so afterwards `pattern` is
    // the folder's name.
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        failure = std::error_code(errno, std::generic_category());
        return {};
    }
    failure.clear();
    return pattern;
}

std::FILE* openNewFile(const std::filesystem::path& path, std::error_code& failure) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        // errno is saved before close, which may overwrite it.
        failure = std::error_code(errno, std::generic_category());
        if (fd >= 0) {
            ::close(fd);
        }
        return nullptr;
    }
    failure.clear();
    return file;
}

void useBinaryStandardStreams() {}

}  // namespace quendrafel::file_system
