// quendrafel-server as a process on loopback, and clients that speak to it
// as the games do: WebSocket frames of the messages' codec, through Beast.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/codec.hpp"

namespace quendrafel::testing {

// The server started with `args` (and --address 127.0.0.1 --port 0); ends it
// with SIGTERM, and expects it to end cleanly.
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& args = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int pid_ = -1;
    std::uint16_t port_ = 0;
};

class RoomClient {
public:
    explicit RoomClient(std::uint16_t port);

    // The frame's bytes as they are, or a message through the codec.
    bool sendBytes(const std::string& bytes, bool binary = true);
    bool send(const net::Message& message) { return sendBytes(net::encode(message)); }
    // The next frame within `timeout`, decoded; nothing when none came or the
    // connection closed.
    std::optional<net::Message> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::optional<std::string> receiveBytes(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Frames until the server closes the connection; the last of them
    // decoded, and whether it closed within `timeout`.
    struct Ending {
        bool closed = false;
        std::vector<net::Message> messages;
    };
    Ending untilClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool closed() const { return closed_; }
    // Closes from this side, as a game leaving does.
    void leave();

    // HELLO and the server's answer.
    std::optional<net::Room> hello(net::Role role, const std::string& code = "", const net::Token& token = {});

private:
    void read();
    // Runs the client's handlers until `done` or the time is up.
    void runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_{io_};
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> received_;
    bool closed_ = false;
};

// A plain HTTP GET of `target` on loopback.
struct HttpAnswer {
    unsigned status = 0;
    std::string type;
    std::string body;
};
HttpAnswer httpGet(std::uint16_t port, const std::string& target);

// The BYE among `messages`, if any.
std::optional<net::Bye> byeOf(const std::vector<net::Message>& messages);

}  // namespace quendrafel::testing
