// The POSIX version; the Windows one is atomic_write_windows.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/atomic_write.hpp"

namespace quendrafel {

namespace fs = std::filesystem;

namespace {

// Keeps the temporary name within the system's limit of 255 bytes.
constexpr std::size_t kLongestNameKept = 200;

// 0, or the error that stopped the write.
int writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// A pipe or a device takes the bytes as they come; there is nothing to
// rename over and nothing to lose.
std::string writeInPlace(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return systemReason(errno);
    }
    const int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0) {
        return systemReason(errno);
    }
    return error == 0 ? std::string{} : systemReason(error);
}

std::string replaceRegularFile(const fs::path& target, std::string_view bytes, const struct stat* old) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // mkstemp creates the name exclusively: nothing of the same name, link or
    // file, can be there before and be written through or lost.
    std::string temporary =
        (folder / ("." + target.filename().string().substr(0, kLongestNameKept) + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return systemReason(errno);
    }
    int error = 0;
    if (::fchmod(fd, old != nullptr ? static_cast<mode_t>(old->st_mode & 07777) : newFileMode()) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = writeAll(fd, bytes);
    }
    // The data must be on the disk before the name points at it, or a crash
    // after the rename could leave an empty file where the old one was.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return systemReason(error);
    }
    // The rename itself lasts once the folder is on the disk; a file system
    // that cannot sync a folder has nothing more to do.
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        ::fsync(folder_fd);
        ::close(folder_fd);
    }
    return {};
}

}  // namespace

std::string writeFileAtomically(const fs::path& path, std::string_view bytes) {
    struct stat link_info {};
    if (::lstat(path.c_str(), &link_info) != 0) {
        if (errno != ENOENT) {
            return systemReason(errno);
        }
        return replaceRegularFile(path, bytes, nullptr);
    }
    struct stat info = link_info;
    fs::path target = path;
    if (S_ISLNK(link_info.st_mode)) {
        if (::stat(path.c_str(), &info) != 0) {
            return errno == ENOENT ? "it is a symbolic link to a file that does not exist" : systemReason(errno);
        }
        if (S_ISREG(info.st_mode)) {
            std::error_code error;
            target = fs::canonical(path, error);
            if (error) {
                return systemReason(error.value());
            }
        }
    }
    if (S_ISREG(info.st_mode)) {
        return replaceRegularFile(target, bytes, &info);
    }
    if (S_ISDIR(info.st_mode)) {
        return systemReason(EISDIR);
    }
    return writeInPlace(path, bytes);
}

std::string replaceFileAtomically(const fs::path& path, std::string_view bytes) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? replaceRegularFile(path, bytes, nullptr) : systemReason(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return systemReason(EISDIR);
    }
    return replaceRegularFile(path, bytes, S_ISREG(info.st_mode) ? &info : nullptr);
}

}  // namespace quendrafel
