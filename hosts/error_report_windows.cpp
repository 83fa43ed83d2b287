#include <windows.h>

#include <cstdio>
#include <string>

#include "hosts/error_report.hpp"

namespace quendrafel {

namespace {

bool leadsSomewhere(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

std::wstring wideText(const std::string& text) {
    // The report is plain ASCII, but a message from the system may not be.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

}  // namespace

// A GUI program gets no console, so its standard output and error lead
// nowhere unless they were redirected (as a script or a test does). Started
// from a console window, the program borrows that console for them.
void useStartingConsole() {
    const bool output = leadsSomewhere(STD_OUTPUT_HANDLE);
    const bool error = leadsSomewhere(STD_ERROR_HANDLE);
    if ((output && error) || !::AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    // A stream that cannot be reopened stays as it was: silent.
    if (!output) {
        static_cast<void>(std::freopen("CONOUT$", "w", stdout));
    }
    if (!error) {
        static_cast<void>(std::freopen("CONOUT$", "w", stderr));
    }
}

void reportToPlayer(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // Double-clicked, the program has no console at all: the box is what the
    // player sees.
    ::MessageBoxW(nullptr, wideText(line).c_str(), L"Quendrafel", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace quendrafel
