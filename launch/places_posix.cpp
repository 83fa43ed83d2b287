// The program's own folder and the player's data folder on Linux and other
// POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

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

FolderLock::FolderLock(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        reason_ = "cannot lock " + file.string() + ": " + systemReason(errno);
        return;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            reason_ = "cannot lock " + file.string() + ": " + systemReason(errno);
            ::close(fd);
            return;
        }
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
