#include "tools/maker/maker_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "services/atomic_write.hpp"

namespace quendrafel::maker {

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// 0, or the error that stopped the reading.
int readAll(int fd, std::string& bytes) {
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

Input readInput(const std::string& path) {
    Input input;
    if (path == "-") {
        if (const int error = readAll(kStandardInput, input.bytes); error != 0) {
            input.error = "cannot read the standard input: " + systemReason(error);
        }
        return input;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        input.error = "cannot read " + path + ": " + systemReason(errno);
        return input;
    }
    if (const int error = readAll(fd, input.bytes); error != 0) {
        input.error = "cannot read " + path + ": " + systemReason(error);
    }
    ::close(fd);
    return input;
}

std::string writeOutput(const std::string& path, std::string_view bytes) {
    if (path == "-") {
        std::fflush(stdout);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::write(kStandardOutput, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote < 0) {
                return "cannot write the standard output: " + systemReason(errno);
            }
            done += static_cast<std::size_t>(wrote);
        }
        return {};
    }
    const std::string reason = writeFileAtomically(path, bytes);
    return reason.empty() ? reason : "cannot write " + path + ": " + reason;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace quendrafel::maker
