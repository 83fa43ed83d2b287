// The program's own folder and the player's data folder on Linux and other
// POSIX systems.
#include <cstdlib>
#include <system_error>

#include "launch/campaign.hpp"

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

// Installed, the campaign has a folder of its own.
bool sharesTheCampaignsFolder(const fs::path&) { return false; }

}  // namespace quendrafel::launch
