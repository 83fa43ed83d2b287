// The Windows version, on the wide API.
//
// Names are bytes, as the game's files hold them; here they are taken as code
// page 437, the DOS code page whose glyphs the game's font draws, and turned
// into UTF-16 with an explicit conversion: a name shows on the intermission
// with the very letters of the file it opens, whatever ANSI code page this
// Windows has. Every path goes to the system as a "\\?\" path (systemPath),
// so that a name means on Windows what it means on a POSIX system.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <random>

#include "services/file_system.hpp"

namespace quendrafel::file_system {

namespace {

constexpr UINT kDosCodePage = 437;

// The UTF-16 form of bytes, as code page 437 has them.
std::wstring wideOf(const std::string& bytes) {
    if (bytes.empty()) {
        return {};
    }
    const int length = ::MultiByteToWideChar(kDosCodePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(kDosCodePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    return wide;
}

// Characters no name on Windows may hold; a ":" would name a stream of
// another file. "*" and "?" are wildcards, refused by the file rules first.
bool holdable(const std::wstring& part) {
    return std::all_of(part.begin(), part.end(),
                       [](wchar_t c) { return c >= 32 && std::wcschr(L"<>:\"|?*", c) == nullptr; });
}

// The system's name for a path of the file rules: a "\\?\" path, which
// Windows takes exactly as written, so that it opens and makes the files a
// POSIX system would: a trailing blank or dot stays, CON or NUL is a file
// like any other. The rules' "." is the current folder. Empty when no file
// can have the name (a NUL would end it early at the system, which would
// then read another file's name; see holdable). `wildcard` lets the last
// part be the "*" of a folder's listing.
std::wstring systemPath(const std::string& bytes, bool wildcard = false) {
    if (bytes.empty() || bytes.find('\0') != std::string::npos) {
        return {};
    }
    std::wstring path = wideOf(bytes);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    std::wstring root;
    std::size_t rest = 0;
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        return path;  // the system's form already
    }
    if (path.rfind(L"\\\\", 0) == 0) {
        root = L"\\\\?\\UNC\\";
        rest = 2;
    } else if (path.size() >= 2 && path[1] == L':') {
        root = L"\\\\?\\" + path.substr(0, 2);
        rest = 2;
    } else {
        const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
        std::wstring current(size, L'\0');
        current.resize(::GetCurrentDirectoryW(size, current.data()));
        if (current.empty()) {
            return {};
        }
        root = current.rfind(L"\\\\", 0) != 0      ? L"\\\\?\\" + current
               : current.rfind(L"\\\\?\\", 0) == 0 ? current
                                                   : L"\\\\?\\UNC\\" + current.substr(2);
    }
    // Part by part: "." parts go, as the system would have dropped them.
    std::wstring out = root;
    std::size_t start = rest;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(L'\\', start), path.size());
        const std::wstring part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == L".") {
            continue;
        }
        const bool last = end == path.size();
        if (!holdable(part) && !(wildcard && last && part == L"*")) {
            return {};
        }
        if (out.back() != L'\\') {
            out += L'\\';
        }
        out += part;
    }
    return out;
}

// The name of the path's last part as the folder holds it. Windows matches
// names without regard to case beyond a to z, and by their short 8.3 forms:
// the file rules fold a to z themselves, so a name counts only as written.
bool holdsExactly(const std::wstring& path) {
    const std::size_t slash = path.rfind(L'\\');
    const std::wstring wanted = slash == std::wstring::npos ? path : path.substr(slash + 1);
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::FindClose(search);
    return wanted == found.cFileName;
}

// The name's bytes, or nothing when a letter of it has no place in code
// page 437 (no game name can name that file, and no best-fit letter may make
// it look like another's).
std::optional<std::string> dosName(const wchar_t* wide) {
    const int wide_length = static_cast<int>(std::wcslen(wide));
    BOOL lossy = FALSE;
    const int length =
        ::WideCharToMultiByte(kDosCodePage, WC_NO_BEST_FIT_CHARS, wide, wide_length, nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(kDosCodePage, WC_NO_BEST_FIT_CHARS, wide, wide_length, bytes.data(), length, nullptr, &lossy);
    return bytes;
}

Failure failureOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return Failure::NotFound;
        default:
            return Failure::Refused;
    }
}

// Only a file on a disk is a file (a "\\.\" device path given by hand, say).
bool onDisk(HANDLE handle) { return ::GetFileType(handle) == FILE_TYPE_DISK; }

}  // namespace

Entry lookAt(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        return {};
    }
    const std::wstring wide = systemPath(path);
    if (wide.empty()) {
        // No file here can have the name: it opens nothing and is never made.
        return {EntryKind::Other, false};
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !holdsExactly(wide)) {
        return {};
    }
    Entry entry;
    entry.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Opened for no access at all, only to see what the name leads to (the
    // target, for a link): a device or a link to nowhere shows here.
    const HANDLE handle = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        entry.kind = entry.link ? EntryKind::None : EntryKind::Other;
        return entry;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!onDisk(handle) || !::GetFileInformationByHandle(handle, &info)) {
        entry.kind = EntryKind::Other;
    } else {
        entry.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
    }
    ::CloseHandle(handle);
    return entry;
}

std::optional<std::vector<std::string>> folderNames(const std::string& folder) {
    const std::wstring wide = systemPath(folder + "/*", true);
    if (wide.empty()) {
        return std::nullopt;
    }
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(wide.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // An empty folder still has "." and "..": this one cannot be read.
        return std::nullopt;
    }
    std::vector<std::string> names;
    do {
        auto name = dosName(found.cFileName);
        if (name && *name != "." && *name != "..") {
            names.push_back(std::move(*name));
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

std::optional<FolderStamp> folderStamp(const std::string& folder) {
    const std::wstring wide = systemPath(folder);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (wide.empty() || !::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    const auto written = (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         static_cast<std::int64_t>(data.ftLastWriteTime.dwLowDateTime);
    const auto made = (static_cast<std::uint64_t>(data.ftCreationTime.dwHighDateTime) << 32) |
                      static_cast<std::uint64_t>(data.ftCreationTime.dwLowDateTime);
    return FolderStamp{made, written * 100};
}

OpenFile openRegularFile(const std::string& path) {
    const std::wstring wide = systemPath(path);
    if (wide.empty()) {
        return {-1, 0, Failure::Refused};
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open: refused.
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {-1, 0, failureOf(::GetLastError())};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    if (!onDisk(handle) || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !::GetFileSizeEx(handle, &size)) {
        ::CloseHandle(handle);
        return {-1, 0, Failure::Refused};
    }
    // The rules keep an int: the C runtime's number for the handle, which
    // then owns it.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return {-1, 0, Failure::Refused};
    }
    return {fd, static_cast<std::uint64_t>(size.QuadPart), Failure::None};
}

std::size_t readFrom(int handle, char* into, std::size_t most) {
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(most, 1U << 30));
    if (!::ReadFile(file, into, wanted, &got, nullptr)) {
        return 0;
    }
    return got;
}

void closeFile(int handle) {
    if (handle >= 0) {
        ::_close(handle);
    }
}

Creation createEmptyFile(const std::string& path) {
    const std::wstring wide = systemPath(path);
    if (wide.empty()) {
        return Creation::Refused;
    }
    // CREATE_NEW makes nothing where any entry of the name is, and a link is
    // not followed.
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            // Another name that Windows takes for this one (its case beyond
            // a to z, its short form) holds the place: this name cannot be
            // made beside it.
            return holdsExactly(wide) ? Creation::Exists : Creation::Refused;
        }
        return failureOf(error) == Failure::NotFound ? Creation::NotFound : Creation::Refused;
    }
    // A device name opens the device, whatever CREATE_NEW says: nothing was
    // made.
    const bool made = onDisk(handle);
    ::CloseHandle(handle);
    return made ? Creation::Made : Creation::Refused;
}

std::filesystem::path makeFreshFolder(const std::filesystem::path& parent, const std::string& prefix,
                                      std::error_code& failure) {
    // Windows has no mkdtemp: random names until one is free. A new folder
    // takes its rights from the parent, the user's own under the profile.
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) {
            name += kLetters[random() % (sizeof kLetters - 1)];
        }
        const std::filesystem::path folder = parent / name;
        if (::CreateDirectoryW(folder.c_str(), nullptr)) {
            failure.clear();
            return folder;
        }
        if (const DWORD error = ::GetLastError(); error != ERROR_ALREADY_EXISTS) {
            failure = std::error_code(static_cast<int>(error), std::system_category());
            return {};
        }
    }
    failure = std::make_error_code(std::errc::file_exists);
    return {};
}

std::FILE* openNewFile(const std::filesystem::path& path, std::error_code& failure) {
    // The C runtime's fopen knows no "x": CREATE_NEW does it.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        failure = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                      ? std::make_error_code(std::errc::file_exists)
                      : std::error_code(static_cast<int>(error), std::system_category());
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd >= 0 ? ::_fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        failure = std::make_error_code(std::errc::io_error);
        if (fd >= 0) {
            ::_close(fd);
        } else {
            ::CloseHandle(handle);
        }
        return nullptr;
    }
    failure.clear();
    return file;
}

void useBinaryStandardStreams() {
    std::fflush(stdout);
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

}  // namespace quendrafel::file_system
