/*
 * Mounts a tmpfs of a given size, or binds a folder over itself read-only, and detaches either one
 * in the destructor. A refused mount throws nothing: its reason stays in why_, and mounted() is
 * true only while why_ is empty, so callers ask that first.
 */
#include "tests/support/small_disk.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quendrafel::testing {

SmallDisk::SmallDisk(const std::filesystem::path& where, std::size_t size_bytes) : path_(where) {
    std::error_code error;
    std::filesystem::create_directories(path_, error);
    const std::string options = "size=" + std::to_string(size_bytes);
    if (error) {
        why_ = "cannot make " + path_.string() + ": " + error.message();
    } else if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why_ = std::string("mounting a tmpfs is not allowed here (") + std::strerror(errno) + ")";
    }
}

SmallDisk::~SmallDisk() {
    if (mounted()) {
        ::umount2(path_.c_str(), MNT_DETACH);
    }
}

bool SmallDisk::fill() const {
    const int fd = ::open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        // No room even to create the file counts as full; another error does not.
        return errno == ENOSPC;
    }
    const std::vector<char> block(4096, 'x');
    bool full = false;
    while (!full) {
        const ssize_t wrote = ::write(fd, block.data(), block.size());
        // A short write goes round again; only ENOSPC means full. The file stays behind, keeping
        // the space taken.
        full = wrote < 0 && errno == ENOSPC;
        if (wrote < 0 && !full) {
            break;
        }
    }
    ::close(fd);
    return full;
}

ReadOnlyFolder::ReadOnlyFolder(const std::filesystem::path& folder) : path_(folder) {
    if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        why_ = std::string("binding a folder is not allowed here (") + std::strerror(errno) + ")";
        return;
    }
    // Set before the remount: if that fails, mounted() is false but the binding still has to be
    // detached.
    bound_ = true;
    // Linux ignores MS_RDONLY on the first bind, hence a second call.
    if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        why_ = std::string("a read-only binding is not allowed here (") + std::strerror(errno) + ")";
    }
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (bound_) {
        ::umount2(path_.c_str(), MNT_DETACH);
    }
}

}  // namespace quendrafel::testing
