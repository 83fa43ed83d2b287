/*
 * Runs an action without root's rights and returns its text, or the reason why it could not be run
 * so. A user other than root runs it directly; root forks a child that becomes nobody, runs the
 * action and sends the text back through a pipe. The child's exit status tells the parent which
 * step failed.
 */
#include "tests/support/unprivileged.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quendrafel::testing {

namespace {

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may take fewer bytes than offered, so writing resumes after those already taken.
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

Unprivileged runUnprivileged(const std::filesystem::path& folder, const std::function<std::string()>& action) {
    if (::geteuid() != 0) {
        // Here the action runs in the test's own process: its changes to variables last and its
        // exceptions reach the caller, neither of which holds for the child.
        return {action(), {}};
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        return {std::nullopt, "this user is root and there is no user nobody to become"};
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    std::error_code ignored;
    // Nobody has to list and enter the folder. An error may be ignored, since the child checks its
    // access itself.
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec,
                                 ignored);
    int pipe_ends[2] = {-1, -1};
    if (::pipe(pipe_ends) != 0) {
        return {std::nullopt, "no pipe to a child process"};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        return {std::nullopt, "no child process"};
    }
    // Groups are given up before the user, because after setuid the process no longer has the
    // right to change them.
    if (child == 0) {
        ::close(pipe_ends[0]);
        // The child leaves through _exit, so that nothing of the test
        // program's own ending (its report, its exit handlers) runs twice.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::geteuid() == 0) {
            ::_exit(3);
        }
        if (::access(folder.c_str(), R_OK | X_OK) != 0) {
            ::_exit(4);
        }
        std::string result;
        try {
            result = action();
        } catch (...) {
            ::_exit(5);
        }
        ::_exit(writeAll(pipe_ends[1], result) ? 0 : 6);
    }
    ::close(pipe_ends[1]);
    std::string result;
    char buffer[4096];
    // Reading comes before waitpid: a result larger than the pipe holds would block the child's
    // write, and both processes would wait forever.
    while (true) {
        const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        return {std::nullopt, "the child process as nobody died"};
    }
    // Text received from a child that ended with another status than 0 may be incomplete and is
    // dropped.
    switch (WEXITSTATUS(status)) {
        case 0:
            return {result, {}};
        case 3:
            return {std::nullopt, "this user is root and cannot become nobody"};
        case 4:
            return {std::nullopt, "nobody cannot enter the scratch folder " + folder.string()};
        default:
            return {std::nullopt,
                    "the child process as nobody failed with status " + std::to_string(WEXITSTATUS(status))};
    }
}

}  // namespace quendrafel::testing
