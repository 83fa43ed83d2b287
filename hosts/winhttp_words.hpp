// What the Windows network code shares: WinHTTP's error numbers in the words
// the Linux build's messages use, and names as WinHTTP takes them.
#pragma once

#include <windows.h>

#include <string>

namespace quendrafel {

// "the connection was refused", or "Windows' error N" for one not known.
std::string winHttpWords(DWORD error);
// The start of the words for a connection to `server` that could not be
// made: "cannot find ...", "cannot reach ..." or "no secure connection to ...".
std::string cannotConnectWords(DWORD error, const std::string& server);
// A URL's host or path in UTF-16.
std::wstring winHttpText(const std::string& text);

}  // namespace quendrafel
