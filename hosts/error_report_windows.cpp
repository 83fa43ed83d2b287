#include <windows.h>

#include <cstdio>

#include "hosts/error_report.hpp"

namespace quendrafel {

namespace {

// A GUI program gets no console, so its standard error leads nowhere unless
// it was redirected (as a script or a test does). Started from a console
// window, the program borrows that console for the line.
void findStandardError() {
    const HANDLE error_handle = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error_handle != nullptr && error_handle != INVALID_HANDLE_VALUE &&
        ::GetFileType(error_handle) != FILE_TYPE_UNKNOWN) {
        return;
    }
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::FILE* reopened = std::freopen("CONOUT$", "w", stderr);
        static_cast<void>(reopened);
    }
}

std::wstring wideText(const std::string& text) {
    // The report is plain ASCII, but a message from the system may not be.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

}  // namespace

void reportToPlayer(const std::string& line) {
    findStandardError();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // Double-clicked, the program has no console at all: the box is what the
    // player sees.
    ::MessageBoxW(nullptr, wideText(line).c_str(), L"Quendrafel", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace quendrafel
