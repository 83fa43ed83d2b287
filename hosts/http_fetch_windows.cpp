// The Windows version: one GET through WinHTTP, with Windows' own TLS and
// certificates for https, as the WebSocket goes. WinHTTP's time limits are
// a call's each; the whole exchange's is kept by the reading loop.
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include "hosts/http_fetch.hpp"
#include "hosts/winhttp_words.hpp"

namespace quendrafel {

namespace {

// Owns one WinHTTP handle, or null where opening it failed, and closes it once. Locals of this
// type close in reverse order, so the request goes before its connection and the connection before
// the session, on early returns too.
class Handle {
public:
    explicit Handle(HINTERNET handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr) {
            ::WinHttpCloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return handle_; }

private:
    HINTERNET handle_;
};

HttpFetched unreachable(const std::string& why) {
    HttpFetched fetched;
    fetched.outcome = HttpFetched::Outcome::kUnreachable;
    fetched.why = why;
    return fetched;
}

// Builds a fresh result, so whatever part of the body was already read is not handed on.
HttpFetched tooLarge() {
    HttpFetched fetched;
    fetched.outcome = HttpFetched::Outcome::kTooLarge;
    fetched.why = "its answer is larger than the game takes";
    return fetched;
}

}  // namespace

HttpFetched fetchOverHttp(const net::ServerUrl& server, const std::string& target, std::size_t most_body_bytes,
                          std::chrono::milliseconds time_limit) {
    using Clock = std::chrono::steady_clock;
    // Taken before the first call, so that the time spent connecting and waiting for the header
    // counts against the body too.
    const Clock::time_point deadline = Clock::now() + time_limit;
    const std::string where = "the server " + server.host;
    // Straight to the server, as the WebSocket goes: no proxy.
    const Handle session(
        ::WinHttpOpen(L"quendrafel", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session.get() == nullptr) {
        return unreachable("the network failed: " + winHttpWords(::GetLastError()));
    }
    const int limit_ms = static_cast<int>(time_limit.count());
    ::WinHttpSetTimeouts(session.get(), limit_ms, limit_ms, limit_ms, limit_ms);
    const Handle connection(::WinHttpConnect(session.get(), winHttpText(server.host).c_str(),
                                             static_cast<INTERNET_PORT>(std::stoi(server.port)), 0));
    // A failed connection becomes a null request here, so the one check below covers both.
    const Handle request(connection.get() == nullptr
                             ? nullptr
                             : ::WinHttpOpenRequest(connection.get(), L"GET", winHttpText(target).c_str(), nullptr,
                                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                    server.secure ? WINHTTP_FLAG_SECURE : 0));
    if (request.get() == nullptr) {
        return unreachable("cannot reach " + where + ": " + winHttpWords(::GetLastError()));
    }
    // WinHttpConnect only prepares the handle; the connection and the TLS handshake are made in
    // this call, so their failures show up here.
    if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        // Kept at once, because calls made while the message is put together could replace the
        // thread's last error.
        const DWORD error = ::GetLastError();
        return unreachable(cannotConnectWords(error, where) + ": " + winHttpWords(error));
    }
    if (!::WinHttpReceiveResponse(request.get(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_WINHTTP_TIMEOUT) {
            return unreachable(where + " did not answer in time");
        }
        if (error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE) {
            HttpFetched fetched;
            fetched.outcome = HttpFetched::Outcome::kBroken;
            fetched.why = "its answer is no HTTP (" + winHttpWords(error) + ")";
            return fetched;
        }
        return unreachable(where + " broke the connection: " + winHttpWords(error));
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    ::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    // The stated length is judged before any of the body is read; the loop's
    // own bound keeps an answer of no stated length short.
    DWORD stated = 0;
    // The query writes the size it used back into this variable, so it is set again before the
    // second call.
    size = sizeof stated;
    // Without a Content-Length header the query fails and `stated` is not judged. A length equal
    // to the cap passes.
    if (::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &stated, &size, WINHTTP_NO_HEADER_INDEX) &&
        stated > most_body_bytes) {
        return tooLarge();
    }
    HttpFetched fetched;
    while (true) {
        // Ends a slow trickle: a server that sends a few bytes every second stays within each
        // call's limit of, say, 20 s, but not within this deadline.
        if (Clock::now() > deadline) {
            return unreachable(where + " did not answer in time");
        }
        DWORD waiting = 0;
        if (!::WinHttpQueryDataAvailable(request.get(), &waiting)) {
            return unreachable(where + " broke the connection: " + winHttpWords(::GetLastError()));
        }
        // No bytes waiting after a successful query means that the body is complete.
        if (waiting == 0) {
            break;
        }
        // Checked before the string grows. With a cap of 1000 and 900 bytes held, 100 more are
        // taken and 101 end the fetch.
        if (fetched.body.size() + waiting > most_body_bytes) {
            return tooLarge();
        }
        const std::size_t had = fetched.body.size();
        fetched.body.resize(had + waiting);
        DWORD got = 0;
        if (!::WinHttpReadData(request.get(), fetched.body.data() + had, waiting, &got)) {
            return unreachable(where + " broke the connection: " + winHttpWords(::GetLastError()));
        }
        // A read may bring fewer bytes than were announced. With 900 held, 100 waiting and 60
        // read, the string goes from 1000 back to 960; otherwise 40 zero bytes would stay in the
        // body and the next piece would land after them.
        fetched.body.resize(had + got);
    }
    // Set only once the whole body is in. Any HTTP status counts as answered, a 404 too, so the
    // caller has to look at `status`.
    fetched.outcome = HttpFetched::Outcome::kAnswered;
    fetched.status = status;
    return fetched;
}

}  // namespace quendrafel
