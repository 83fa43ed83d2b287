/*
 * Turns Windows error numbers into readable words and UTF-8 text into UTF-16. Both message
 * functions search one constant table, so a single row settles the reason given and whether the
 * failure counts as one of TLS. Nothing here asks Windows for the last error: the caller passes
 * the number in.
 */
#include "hosts/winhttp_words.hpp"

// After windows.h, which it needs.
#include <winhttp.h>

namespace quendrafel {

namespace {

// What WinHTTP's and the socket's error numbers mean, in the words the
// other builds' messages use; `secure` for a failure of TLS.
struct ErrorWords {
    DWORD error;
    const char* words;
    bool secure = false;
};
constexpr ErrorWords kErrorWords[] = {
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, "the name is not known"},
    {ERROR_WINHTTP_CANNOT_CONNECT, "the connection was refused"},
    {ERROR_WINHTTP_TIMEOUT, "it timed out"},
    {ERROR_WINHTTP_CONNECTION_ERROR, "the connection was reset"},
    {ERROR_WINHTTP_SECURE_FAILURE, "its certificate is not trusted", true},
    {ERROR_WINHTTP_SECURE_INVALID_CA, "its certificate's authority is not trusted", true},
    {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, "its certificate is for another name", true},
    {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, "its certificate is out of date", true},
    {ERROR_WINHTTP_SECURE_CERT_REVOKED, "its certificate was revoked", true},
    {ERROR_WINHTTP_SECURE_INVALID_CERT, "its certificate is not valid", true},
    {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, "it did not answer in TLS", true},
    {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "it did not answer as a web server"},
    {ERROR_WINHTTP_OPERATION_CANCELLED, "it was cancelled"},
    {ERROR_NOT_SUPPORTED, "this Windows has no WebSocket (Windows 8 or later has)"},
    {ERROR_INVALID_OPERATION, "the server refused the WebSocket"},
};

// The pointer leads into the constant table, so it stays valid after the return; null means no row
// matches.
const ErrorWords* knownError(DWORD error) {
    for (const ErrorWords& known : kErrorWords) {
        if (known.error == error) {
            return &known;
        }
    }
    return nullptr;
}

}  // namespace

std::string winHttpWords(DWORD error) {
    const ErrorWords* known = knownError(error);
    return known != nullptr ? known->words : "Windows' error " + std::to_string(error);
}

// The TLS flag is tested first; a number without a row falls through to "cannot reach", as a
// timeout does.
std::string cannotConnectWords(DWORD error, const std::string& server) {
    const ErrorWords* known = knownError(error);
    if (known != nullptr && known->secure) {
        return "no secure connection to " + server;
    }
    return (error == ERROR_WINHTTP_NAME_NOT_RESOLVED ? "cannot find " : "cannot reach ") + server;
}

std::wstring winHttpText(const std::string& text) {
    // The first call only measures. Given an explicit size, it counts no terminator: the two bytes
    // of "é" give length 1. Empty text gives 0, and so an empty result.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // Sized beforehand because the second call writes straight into this buffer.
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

}  // namespace quendrafel
