#include "hosts/browser_transport.hpp"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cstddef>

// The page's side, in Module.page.socket (web/page.js): one WebSocket, the
// frames that came and were not taken yet, and why it closed.

// NOLINTBEGIN(readability-identifier-naming): names that JavaScript sees
// clang-format off
EM_JS(void, webSocketOpen, (const char* url), { Module.page.openSocket(UTF8ToString(url)); });

EM_JS(void, webSocketSend, (const char* bytes, int size), {
    Module.page.socket.send(HEAPU8.slice(bytes, bytes + size));
});

// The size of the oldest frame not taken, or -1 when none came.
EM_JS(int, webSocketNextSize, (), {
    const next = Module.page.socket.inbox[0];
    return next === undefined ? -1 : next.length;
});

EM_JS(void, webSocketTake, (char* into), { HEAPU8.set(Module.page.socket.inbox.shift(), into); });

EM_JS(int, webSocketClosed, (), {
    const socket = Module.page.socket;
    return socket.why !== "" && socket.inbox.length === 0 ? 1 : 0;
});

EM_JS(int, webSocketWhyBytes, (), { return lengthBytesUTF8(Module.page.socket.why) + 1; });

EM_JS(void, webSocketWhy, (char* into, int bytes), { stringToUTF8(Module.page.socket.why, into, bytes); });

EM_JS(void, webSocketClose, (), { Module.page.socket.close(); });
// clang-format on
// NOLINTEND(readability-identifier-naming)

namespace quendrafel {

BrowserTransport::BrowserTransport(const std::string& url) { webSocketOpen(url.c_str()); }

BrowserTransport::~BrowserTransport() { webSocketClose(); }

void BrowserTransport::send(std::string_view bytes) { webSocketSend(bytes.data(), static_cast<int>(bytes.size())); }

std::optional<std::string> BrowserTransport::take() {
    const int size = webSocketNextSize();
    if (size < 0) {
        return std::nullopt;
    }
    std::string frame(static_cast<std::size_t>(size), '\0');
    webSocketTake(frame.data());
    return frame;
}

bool BrowserTransport::closed() { return webSocketClosed() != 0; }

std::string BrowserTransport::closedWhy() {
    std::string why(static_cast<std::size_t>(webSocketWhyBytes()), '\0');
    webSocketWhy(why.data(), static_cast<int>(why.size()));
    why.resize(why.find('\0'));
    return why;
}

}  // namespace quendrafel
