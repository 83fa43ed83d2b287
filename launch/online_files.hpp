// How a game starts online: its session's setup, the files a host's game
// reads, sent to the guest in START, and the guest's scratch folder that
// holds them: the guest's own folders stay as they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "net/codec.hpp"
#include "net/session.hpp"

namespace quendrafel::launch {

struct OnlineFiles {
    std::vector<net::StartFile> files;
    std::string error;  // why this folder cannot be played online, or ""
};

// LEV.INI, the level files it names and the five sprite files of `folder`,
// each as the game finds it (a name in any case); a missing one is left out,
// as the game makes it empty on both machines.
OnlineFiles onlineFiles(const std::filesystem::path& folder);

// The session's setup for `role` in the room `code`, with the rule options
// put in force as online play has them. A host plays its own options (both
// players' keys in every frame unless `one_key`) and sends the files of
// `folder`; `error` says why that folder cannot be played online. A guest and
// a watcher take the options of the host's start.
net::Session::Setup onlineSetup(net::Role role, const std::string& code, bool one_key,
                                const std::filesystem::path& folder, std::string& error);

// The setup of a game that takes `seat` (1 or 2) of room `code` up again
// with its `token` and plays from the room's start: the host's options and
// files come with it, as a guest's do.
net::Session::Setup resumedSetup(std::uint8_t seat, const std::string& code, const net::Token& token);

// Writes the START's files into `folder` (a fresh, empty one); "" or what
// went wrong.
std::string writeOnlineFiles(const std::vector<net::StartFile>& files, const std::filesystem::path& folder);

}  // namespace quendrafel::launch
