// Running a piece of a test where file permissions stop it: root reads and
// writes whatever the permissions say, so as root the piece runs in a child
// process as the user nobody.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quendrafel::testing {

struct Unprivileged {
    // What `action` returned, when it ran.
    std::optional<std::string> result;
    // Why it could not run: this user is root and cannot become another.
    std::string whyNot;
};

// Runs `action` as a user whom permissions stop: this process when it is not
// root, else a child process as nobody, which first lets nobody into `folder`
// (and the files in it keep their own permissions).
Unprivileged runUnprivileged(const std::filesystem::path& folder, const std::function<std::string()>& action);

}  // namespace quendrafel::testing
