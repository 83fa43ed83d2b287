// A connection to the game server that carries online play's messages: each
// message one binary WebSocket frame (net/codec.hpp says what is in them).
// The native game has one over Boost.Beast or WinHTTP
// (websocket_transport.hpp); the page has one over the browser's WebSocket.
// Neither ever blocks the game: sends queue, and the net host looks for
// received messages between its other work, every few milliseconds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendrafel {

class Transport {
public:
    virtual ~Transport() = default;

    // Queues one message. Messages go out in the order sent; sending on a
    // closed connection does nothing.
    virtual void send(std::string_view bytes) = 0;
    // The oldest message received and not yet taken, if any. Messages that
    // came before the connection closed are still given out after it.
    virtual std::optional<std::string> take() = 0;
    // True once the connection is gone (or could not be made) and every
    // message that came has been taken.
    virtual bool closed() = 0;
    // Why it closed, for people ("" while it is open).
    virtual std::string closedWhy() = 0;
};

}  // namespace quendrafel
