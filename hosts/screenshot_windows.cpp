// Windows sets neither HOME nor the XDG variables: its pictures folder is a
// known folder of the shell.
// windows.h before the shell's headers, which need its definitions.
#include <windows.h>
//
#include <shlobj.h>

#include "hosts/screenshot.hpp"

namespace quendrafel {

std::filesystem::path picturesFolder() {
    PWSTR path = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &path))) {
        folder = std::filesystem::path(path) / L"Quendrafel";
    }
    ::CoTaskMemFree(path);
    return folder;
}

}  // namespace quendrafel
