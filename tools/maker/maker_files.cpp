/*
 * Moves whole files between memory and the disk or standard streams, and judges whether two paths
 * are one file to the game. Both directions report failure as a text that is empty on success.
 * readInput collects its bytes through readAll, while writeOutput leaves named files to
 * writeFileAtomically.
 */
#include "tools/maker/maker_files.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "services/file_system.hpp"
#include "services/files.hpp"
#include "storage/atomic_write.hpp"

namespace quendrafel::maker {

namespace {

// 0, or the error that stopped the reading.
int readAll(std::FILE* in, std::string& bytes) {
    char buffer[65536];
    while (true) {
        // fread need not set errno, so an old value is cleared first; EIO stands in when it stays
        // 0, since 0 would read as success.
        errno = 0;
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, in);
        bytes.append(buffer, got);
        if (got < sizeof buffer) {
            return std::ferror(in) != 0 ? (errno != 0 ? errno : EIO) : 0;
        }
    }
}

}  // namespace

Input readInput(const std::string& path) {
    Input input;
    if (path == "-") {
        // Maps and game files are bytes: no line-end translation on the way.
        file_system::useBinaryStandardStreams();
        if (const int error = readAll(stdin, input.bytes); error != 0) {
            input.error = "cannot read the standard input: " + systemReason(error);
        }
        return input;
    }
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        input.error = "cannot read " + path + ": " + systemReason(errno);
        return input;
    }
    // Bytes read before a failure stay in the result, so a caller has to look at the error first.
    if (const int error = readAll(in, input.bytes); error != 0) {
        input.error = "cannot read " + path + ": " + systemReason(error);
    }
    std::fclose(in);
    return input;
}

std::string writeOutput(const std::string& path, std::string_view bytes) {
    if (path == "-") {
        file_system::useBinaryStandardStreams();
        errno = 0;
        // The flush brings out a failure that buffering would hide, while it can still be
        // reported.
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
            return "cannot write the standard output: " + systemReason(errno != 0 ? errno : EIO);
        }
        return {};
    }
    const std::string reason = writeFileAtomically(path, bytes);
    return reason.empty() ? reason : "cannot write " + path + ": " + reason;
}

bool sameGameName(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    const fs::path first(a);
    const fs::path second(b);
    if (upperCaseName(first.filename().string()) != upperCaseName(second.filename().string())) {
        return false;
    }
    const auto folderOf = [](const fs::path& path) {
        // A bare name has an empty parent path, which equivalent cannot look up; with "." the
        // names "A.LEV" and "./a.lev" share a folder.
        return path.parent_path().empty() ? fs::path(".") : path.parent_path();
    };
    std::error_code failure;
    return fs::equivalent(folderOf(first), folderOf(second), failure) && !failure;
}

}  // namespace quendrafel::maker
