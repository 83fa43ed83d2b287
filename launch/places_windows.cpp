// The program's own folder and the player's data folder on Windows.
#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

#include <chrono>
#include <cwctype>
#include <string>
#include <system_error>

#include "launch/campaign.hpp"

namespace quendrafel::launch {

namespace fs = std::filesystem;

fs::path programFolder() {
    // Long paths come back cut to the buffer: grow it until the name fits.
    std::wstring name(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            return fs::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

// The roaming application data folder, %APPDATA%, where a player's own
// game files go; it follows the player from machine to machine.
fs::path playerCampaignFolder(std::string& why_none) {
    PWSTR known = nullptr;
    fs::path folder;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &known) == S_OK) {
        folder = known;
    }
    ::CoTaskMemFree(known);
    if (folder.empty() || !folder.is_absolute()) {
        why_none = "Windows names no application data folder (APPDATA) for your copy of the campaign";
        return {};
    }
    return folder / "Quendrafel" / "campaign";
}

// Beside the copy of the campaign, in %APPDATA%\Quendrafel.
fs::path settingsFile() {
    std::string why_none;
    const fs::path campaign = playerCampaignFolder(why_none);
    return campaign.empty() ? fs::path() : campaign.parent_path() / "settings.txt";
}

// The unpacked zip: quendrafel.exe, quendrafel-maker.exe, README.txt and the
// licences beside LEV.INI, the levels and the sprites.
bool sharesTheCampaignsFolder(const fs::path& file_name) {
    std::wstring extension = file_name.extension().wstring();
    for (wchar_t& c : extension) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return extension == L".exe" || extension == L".txt";
}

FolderLock::FolderLock(const fs::path& file, std::uint64_t patience_ms, const std::function<void()>& on_wait) {
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason_ =
            "cannot lock " + file.string() + ": " + std::system_category().message(static_cast<int>(::GetLastError()));
        return;
    }
    // A holder that was stopped never lets go: wait for it only so long.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
    bool waiting = false;
    OVERLAPPED whole{};
    while (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) ==
           0) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            reason_ = "cannot lock " + file.string() + ": " + std::system_category().message(static_cast<int>(error));
            ::CloseHandle(handle);
            return;
        }
        if (!waiting && on_wait) {
            on_wait();
        }
        waiting = true;
        if (std::chrono::steady_clock::now() >= give_up) {
            busy_ = true;
            reason_ = heldTooLong(file, patience_ms);
            ::CloseHandle(handle);
            return;
        }
        ::Sleep(20);
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

FolderLock::~FolderLock() {
    if (handle_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));  // and with it the lock
    }
}

}  // namespace quendrafel::launch
