// The Windows version: Windows' own WebSocket client in WinHTTP (Windows 8
// and later), with Windows' own TLS and certificate store for wss://, so the
// zip carries no network library of its own. WinHTTP's calls block: one
// thread connects and then sends, another receives, and the game's thread
// only ever touches the queues between them.
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "hosts/websocket_transport.hpp"
#include "hosts/winhttp_words.hpp"
#include "net/codec.hpp"

namespace quendrafel {

namespace {

constexpr std::chrono::seconds kCloseTimeout{1};
// Finding the server, reaching it, and its answer to the upgrade.
constexpr int kConnectTimeout_ms = 10000;
constexpr int kHandshakeTimeout_ms = 30000;
// Room for every message but a start of many levels in one receive; that
// one comes in parts.
constexpr DWORD kReceiveChunk = 16 * 1024;

// WinHTTP's WebSocket calls, looked up when a game goes online rather than
// linked: a Windows without them (before 8) still starts the game, which
// plays at one keyboard there and says why online play cannot.
struct WebSocketCalls {
    decltype(&::WinHttpWebSocketCompleteUpgrade) completeUpgrade = nullptr;
    decltype(&::WinHttpWebSocketSend) send = nullptr;
    decltype(&::WinHttpWebSocketReceive) receive = nullptr;
    decltype(&::WinHttpWebSocketShutdown) shutdown = nullptr;
};

template <typename Call>
void lookUp(HMODULE library, const char* name, Call& call) {
    // Through the one function type that casts to any other.
    call = reinterpret_cast<Call>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

// Nothing when this Windows lacks any of them.
const WebSocketCalls* webSocketCalls() {
    static const WebSocketCalls calls = [] {
        WebSocketCalls found;
        // Loaded already: the game links WinHTTP's other calls.
        if (const HMODULE library = ::GetModuleHandleW(L"winhttp.dll")) {
            lookUp(library, "WinHttpWebSocketCompleteUpgrade", found.completeUpgrade);
            lookUp(library, "WinHttpWebSocketSend", found.send);
            lookUp(library, "WinHttpWebSocketReceive", found.receive);
            lookUp(library, "WinHttpWebSocketShutdown", found.shutdown);
        }
        return found;
    }();
    const bool all = calls.completeUpgrade && calls.send && calls.receive && calls.shutdown;
    return all ? &calls : nullptr;
}

void closeHandle(HINTERNET& handle) {
    if (handle != nullptr) {
        ::WinHttpCloseHandle(handle);
        handle = nullptr;
    }
}

}  // namespace

// What the game's thread and the network's threads share. The handles
// belong to the sending thread, which makes them, starts the receiving
// thread, and closes them when both are done.
struct WebSocketTransport::Connection {
    explicit Connection(net::ServerUrl address) : server(std::move(address)) {}

    void fail(const std::string& why) {
        const std::lock_guard lock(mutex);
        if (!closed) {
            closed = true;
            closedWhy = why;
        }
        wake.notify_all();
    }

    void run() {
        if (connect()) {
            receiver = std::thread([this] { receive(); });
            sendUntilClosed();
            receiver.join();
        }
        closeHandle(socket);
        closeHandle(request);
        closeHandle(connection);
        closeHandle(session);
        const std::lock_guard lock(mutex);
        finished = true;
        wake.notify_all();
    }

    bool connect() {
        const std::string where = "the server " + server.host;
        ws = webSocketCalls();
        if (ws == nullptr) {
            fail("cannot reach " + where + ": " + winHttpWords(ERROR_NOT_SUPPORTED));
            return false;
        }
        // Straight to the server, as the other builds go: no proxy.
        session = ::WinHttpOpen(L"Quendrafel", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
        if (session == nullptr) {
            fail("the network failed: " + winHttpWords(::GetLastError()));
            return false;
        }
        ::WinHttpSetTimeouts(session, kConnectTimeout_ms, kConnectTimeout_ms, kConnectTimeout_ms, kHandshakeTimeout_ms);
        connection = ::WinHttpConnect(session, winHttpText(server.host).c_str(),
                                      static_cast<INTERNET_PORT>(std::stoi(server.port)), 0);
        if (connection != nullptr) {
            request =
                ::WinHttpOpenRequest(connection, L"GET", winHttpText(server.path).c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, server.secure ? WINHTTP_FLAG_SECURE : 0);
        }
        if (request == nullptr || !::WinHttpSetOption(request, WINHTTP_OPTION_UPGRADE_TO_WEB_SOCKET, nullptr, 0)) {
            fail("cannot reach " + where + ": " + winHttpWords(::GetLastError()));
            return false;
        }
        if (!::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
            const DWORD error = ::GetLastError();
            fail(cannotConnectWords(error, where) + ": " + winHttpWords(error));
            return false;
        }
        if (!::WinHttpReceiveResponse(request, nullptr)) {
            fail(where + " did not take the game's connection: " + winHttpWords(::GetLastError()));
            return false;
        }
        DWORD status = 0;
        DWORD size = sizeof status;
        ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        if (status != HTTP_STATUS_SWITCH_PROTOCOLS) {
            fail(where + " did not take the game's connection: it answered " + std::to_string(status));
            return false;
        }
        // The connection now lives as long as the game: a quiet stretch
        // (a long pause) must not time it out.
        DWORD forever = 0;
        ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &forever, sizeof forever);
        socket = ws->completeUpgrade(request, 0);
        if (socket == nullptr) {
            fail(where + " did not take the game's connection: " + winHttpWords(::GetLastError()));
            return false;
        }
        closeHandle(request);
        const std::lock_guard lock(mutex);
        // Closed before it opened: nothing queued is sent (as the others do).
        return !closing && !closed;
    }

    void sendUntilClosed() {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return closed || closing || !outbox.empty(); });
            if (closed) {
                return;
            }
            if (outbox.empty()) {
                lock.unlock();
                // The server answers with its close, which ends the receiving.
                ws->shutdown(socket, WINHTTP_WEB_SOCKET_SUCCESS_CLOSE_STATUS, nullptr, 0);
                return;
            }
            std::string bytes = std::move(outbox.front());
            outbox.pop_front();
            lock.unlock();
            const DWORD error = ws->send(socket, WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE, bytes.data(),
                                         static_cast<DWORD>(bytes.size()));
            if (error != ERROR_SUCCESS) {
                fail("the connection broke: " + winHttpWords(error));
                return;
            }
            lock.lock();
        }
    }

    void receive() {
        std::string message;
        std::string chunk(kReceiveChunk, '\0');
        while (true) {
            DWORD got = 0;
            WINHTTP_WEB_SOCKET_BUFFER_TYPE type{};
            const DWORD error = ws->receive(socket, chunk.data(), kReceiveChunk, &got, &type);
            if (error != ERROR_SUCCESS) {
                fail("the connection broke: " + winHttpWords(error));
                return;
            }
            if (type == WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE) {
                fail("the server closed the connection");
                return;
            }
            message.append(chunk.data(), got);
            if (message.size() > net::kLargestStartMessage) {
                fail("the connection broke: the server sent a message over the bound");
                return;
            }
            if (type == WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE ||
                type == WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE) {
                const std::lock_guard lock(mutex);
                inbox.push_back(std::move(message));
                message.clear();
            }
        }
    }

    const net::ServerUrl server;
    const WebSocketCalls* ws = nullptr;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    HINTERNET socket = nullptr;
    std::thread sender;
    std::thread receiver;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> outbox;
    std::deque<std::string> inbox;
    bool closing = false;
    bool closed = false;
    bool finished = false;
    std::string closedWhy;
};

WebSocketTransport::WebSocketTransport(const net::ServerUrl& server)
    : connection_(std::make_shared<Connection>(server)) {
    // The thread holds the connection too: if it is still stuck in a call
    // when the game lets go (a server that never answers), it ends later.
    connection_->sender = std::thread([connection = connection_] { connection->run(); });
}

WebSocketTransport::~WebSocketTransport() {
    std::unique_lock lock(connection_->mutex);
    connection_->closing = true;
    connection_->wake.notify_all();
    const bool finished = connection_->wake.wait_for(lock, kCloseTimeout, [this] { return connection_->finished; });
    lock.unlock();
    if (finished) {
        connection_->sender.join();
    } else {
        connection_->sender.detach();
    }
}

void WebSocketTransport::send(std::string_view bytes) {
    const std::lock_guard lock(connection_->mutex);
    if (!connection_->closed && !connection_->closing) {
        connection_->outbox.emplace_back(bytes);
        connection_->wake.notify_all();
    }
}

std::optional<std::string> WebSocketTransport::take() {
    const std::lock_guard lock(connection_->mutex);
    if (connection_->inbox.empty()) {
        return std::nullopt;
    }
    std::string bytes = std::move(connection_->inbox.front());
    connection_->inbox.pop_front();
    return bytes;
}

bool WebSocketTransport::closed() {
    const std::lock_guard lock(connection_->mutex);
    return connection_->closed && connection_->inbox.empty();
}

std::string WebSocketTransport::closedWhy() {
    const std::lock_guard lock(connection_->mutex);
    return connection_->closedWhy;
}

}  // namespace quendrafel
