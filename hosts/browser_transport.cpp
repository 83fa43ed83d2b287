#include "hosts/browser_transport.hpp"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cstddef>

// The page's side, in Module.page.sockets (web/page.js): each a WebSocket,
// the frames that came and were not taken yet, and why it closed.

// NOLINTBEGIN(readability-identifier-naming): names that JavaScript sees
// clang-format off
// Opens a socket and gives its number; each transport has one of its own.
EM_JS(int, webSocketOpen, (const char* url), { return Module.page.openSocket(UTF8ToString(url)); });

EM_JS(void, webSocketSend, (int socket, const char* bytes, int size), {
    Module.page.sockets[socket].send(HEAPU8.slice(bytes, bytes + size));
});

// The size of the oldest frame not taken, or -1 when none came.
EM_JS(int, webSocketNextSize, (int socket), {
    const next = Module.page.sockets[socket].inbox[0];
    return next === undefined ? -1 : next.length;
});

EM_JS(void, webSocketTake, (int socket, char* into), { HEAPU8.set(Module.page.sockets[socket].inbox.shift(), into); });

EM_JS(int, webSocketClosed, (int socket), {
    const it = Module.page.sockets[socket];
    return it.why !== "" && it.inbox.length === 0 ? 1 : 0;
});

EM_JS(int, webSocketWhyBytes, (int socket), { return lengthBytesUTF8(Module.page.sockets[socket].why) + 1; });

EM_JS(void, webSocketWhy, (int socket, char* into, int bytes), {
    stringToUTF8(Module.page.sockets[socket].why, into, bytes);
});

EM_JS(void, webSocketClose, (int socket), { Module.page.sockets[socket].close(); });
// clang-format on
// NOLINTEND(readability-identifier-naming)

namespace quendrafel {

BrowserTransport::BrowserTransport(const std::string& url) : socket_(webSocketOpen(url.c_str())) {}

BrowserTransport::~BrowserTransport() { webSocketClose(socket_); }

void BrowserTransport::send(std::string_view bytes) {
    webSocketSend(socket_, bytes.data(), static_cast<int>(bytes.size()));
}

std::optional<std::string> BrowserTransport::take() {
    const int size = webSocketNextSize(socket_);
    if (size < 0) {
        return std::nullopt;
    }
    std::string frame(static_cast<std::size_t>(size), '\0');
    webSocketTake(socket_, frame.data());
    return frame;
}

bool BrowserTransport::closed() { return webSocketClosed(socket_) != 0; }

std::string BrowserTransport::closedWhy() {
    std::string why(static_cast<std::size_t>(webSocketWhyBytes(socket_)), '\0');
    webSocketWhy(socket_, why.data(), static_cast<int>(why.size()));
    why.resize(why.find('\0'));
    return why;
}

}  // namespace quendrafel
