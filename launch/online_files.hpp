// The files a host's game reads, sent to the guest in START, and the
// guest's scratch folder that holds them: the guest's own folders stay as
// they are.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "net/codec.hpp"

namespace quendrafel::launch {

struct OnlineFiles {
    std::vector<net::StartFile> files;
    std::string error;  // why this folder cannot be played online, or ""
};

// LEV.INI, the level files it names and the five sprite files of `folder`,
// each as the game finds it (a name in any case); a missing one is left out,
// as the game makes it empty on both machines.
OnlineFiles onlineFiles(const std::filesystem::path& folder);

// Writes the START's files into `folder` (a fresh, empty one); "" or what
// went wrong.
std::string writeOnlineFiles(const std::vector<net::StartFile>& files, const std::filesystem::path& folder);

}  // namespace quendrafel::launch
