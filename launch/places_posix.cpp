// The program's own folder and the player's data folder on Linux and other
// POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "launch/campaign.hpp"
#include "storage/atomic_write.hpp"

namespace quendrafel::launch {

namespace fs = std::filesystem;

fs::path programFolder() {
    std::error_code failure;
    const fs::path self = fs::read_symlink("/proc/self/exe", failure);
    return failure ? fs::path() : self.parent_path();
}

fs::path playerCampaignFolder(std::string& why_none) {
    fs::path folder = playerCampaignFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (folder.empty()) {
        why_none = "neither XDG_DATA_HOME nor HOME says where your copy of the campaign goes";
    }
    return folder;
}

fs::path settingsFile() { return settingsFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

FolderLock::FolderLock(const fs::path& file, std::uint64_t patience_ms, const std::function<void()>& on_wait) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        reason_ = "cannot lock " + file.string() + ": " + systemReason(errno);
        return;
    }
    // A holder that was stopped (Ctrl+Z) never lets go: wait for it only so long.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
    bool waiting = false;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            reason_ = "cannot lock " + file.string() + ": " + systemReason(errno);
            ::close(fd);
            return;
        }
        if (!waiting && on_wait) {
            on_wait();
        }
        waiting = true;
        if (std::chrono::steady_clock::now() >= give_up) {
            busy_ = true;
            reason_ = heldTooLong(file, patience_ms);
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    handle_ = fd;
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));  // and with it the lock
    }
}

// Installed, the campaign has a folder of its own.
bool sharesTheCampaignsFolder(const fs::path&) { return false; }

}  // namespace quendrafel::launch
