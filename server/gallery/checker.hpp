// Each stored set is checked by the maker's own checker, in a child process
// of its own with limits on time, memory and output: a level that crashes
// the checker or runs it out of time takes nothing else down.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/gallery/upload_guard.hpp"

namespace quendrafel::server::gallery {

// A level's picture travels from the child as base64 text in its JSON.
std::string base64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);

// What the child prints: the check of the LEV.INI in `folder` as JSON, each
// level's picture as the game draws it with the set's sprites.
std::string checkFolderJson(const std::filesystem::path& folder);
// The child's whole program: `quendrafel-server check-folder FOLDER`.
int checkFolderMain(const std::filesystem::path& folder);

struct CheckLimits {
    std::chrono::seconds cpu{20};
    std::chrono::seconds wall{40};
    std::size_t memoryBytes = std::size_t{1} << 30;
    std::size_t outputBytes = std::size_t{16} << 20;  // 110 pictures of 640 x 400
    // bubblewrap, to run the checker in a sandbox, or empty for none.
    std::filesystem::path sandbox;
};

struct CheckerRun {
    std::optional<std::string> json;  // the child's report when it ended well
    std::string failure;              // else what went wrong, for "could not be checked"
};

// Writes `files` into a scratch folder and runs `program check-folder` on it,
// inside the sandbox when there is one.
// Gives up (and kills the child) once `stop` is set.
CheckerRun runChecker(const std::filesystem::path& program, const std::vector<KeptFile>& files,
                      const CheckLimits& limits, const std::atomic<bool>& stop);
// The same for any of the program's child modes: `program MODE FOLDER`,
// with `input` on its standard input.
CheckerRun runInSandbox(const std::filesystem::path& program, const std::string& mode,
                        const std::vector<KeptFile>& files, const std::string& input, const CheckLimits& limits,
                        const std::atomic<bool>& stop);

}  // namespace quendrafel::server::gallery
