// The native game's connection to a game server: a WebSocket client on
// threads of its own, so that the game never waits for the network to send.
// On Linux over Boost.Beast and Asio with OpenSSL for wss://
// (websocket_transport.cpp); on Windows over the system's WinHTTP and its
// TLS (websocket_transport_windows.cpp). Neither stays in this header.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/transport.hpp"
#include "net/server_url.hpp"

namespace quendrafel {

class WebSocketTransport final : public Transport {
public:
    // Starts connecting at once; messages sent meanwhile wait for the
    // connection.
    explicit WebSocketTransport(const net::ServerUrl& server);
    // Sends what is queued and closes the connection, waiting at most a
    // second for the server.
    ~WebSocketTransport() override;
    WebSocketTransport(const WebSocketTransport&) = delete;
    WebSocketTransport& operator=(const WebSocketTransport&) = delete;

    void send(std::string_view bytes) override;
    std::optional<std::string> take() override;
    bool closed() override;
    std::string closedWhy() override;

    struct Connection;

private:
    std::shared_ptr<Connection> connection_;
};

}  // namespace quendrafel
