// The Windows version: a temporary file made exclusively beside the target,
// flushed to the disk, then moved over the target in one step.
#include <windows.h>

#include <cerrno>
#include <random>

#include "storage/atomic_write.hpp"

namespace quendrafel {

namespace fs = std::filesystem;

namespace {

// Keeps the temporary name well within the system's limit of 255 characters.
constexpr std::size_t kLongestNameKept = 200;

// The C library's number for what Windows said, for systemReason.
int errorNumberOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        default:
            return EIO;
    }
}

std::string lastReason() { return systemReason(errorNumberOf(::GetLastError())); }

bool writeAll(HANDLE file, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 30));
        DWORD wrote = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr)) {
            return false;
        }
        done += wrote;
    }
    return true;
}

// A device (CON, NUL, a COM port) takes the bytes as they come; there is
// nothing to move over and nothing to lose.
std::string writeInPlace(const fs::path& path, std::string_view bytes) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lastReason();
    }
    const bool written = writeAll(file, bytes);
    const std::string reason = written ? std::string{} : lastReason();
    ::CloseHandle(file);
    return reason;
}

std::string replaceFile(const fs::path& target, std::string_view bytes) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::wstring stem = target.filename().wstring().substr(0, kLongestNameKept);
    std::random_device random;
    fs::path temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // CREATE_NEW makes the name exclusively: nothing of the same name can be
    // there before and be written through or lost.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folder / (L"." + stem + L"." + std::to_wstring(random() % 1000000U));
        file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            return lastReason();
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return systemReason(EEXIST);
    }
    // The data must be on the disk before the name points at it.
    std::string reason;
    if (!writeAll(file, bytes) || !::FlushFileBuffers(file)) {
        reason = lastReason();
    }
    ::CloseHandle(file);
    if (reason.empty() &&
        !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = lastReason();
    }
    if (!reason.empty()) {
        ::DeleteFileW(temporary.c_str());
    }
    return reason;
}

}  // namespace

std::string writeFileAtomically(const fs::path& path, std::string_view bytes) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            return systemReason(errorNumberOf(error));
        }
        return replaceFile(path, bytes);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return systemReason(EISDIR);
    }
    // A device name answers like a file; only a file on a disk is replaced.
    const HANDLE probe = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    const bool on_disk = probe == INVALID_HANDLE_VALUE || ::GetFileType(probe) == FILE_TYPE_DISK;
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
    }
    return on_disk ? replaceFile(path, bytes) : writeInPlace(path, bytes);
}

std::string replaceFileAtomically(const fs::path& path, std::string_view bytes) {
    // MoveFileExW replaces a link itself, not what it points to.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return systemReason(EISDIR);
    }
    return replaceFile(path, bytes);
}

}  // namespace quendrafel
