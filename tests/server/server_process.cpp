/*
 * Runs the real server as a child process and talks to it over WebSocket and HTTP on the loopback
 * address. The process side learns the port from the server's first output line, so clients can
 * connect once the constructor returns. A room client keeps one read pending that fills a queue of
 * frames, but its handlers run only while a call such as receive or untilClosed drives the
 * io_context. Sending, receiving and waiting for the end all go through that one loop, which stops
 * on a condition or a deadline.
 */
#include "tests/server/server_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/beast/http.hpp>
#include <cstdio>
#include <stdexcept>

namespace quendrafel::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

ServerProcess::ServerProcess(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    // Port 0 lets the system pick a free port, so the number has to be read back from the output.
    std::vector<std::string> all{QUENDRAFEL_SERVER, "--address", "127.0.0.1", "--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (auto& arg : all) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        // execv returns only on failure. _exit then leaves without running the parent's exit
        // handlers or flushing its copied stdio buffers, and the parent sees the pipe end with no
        // line.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held its own write end, the read loop would never see end of file from a
    // child that died early.
    close(out[1]);
    // "quendrafel-server: listening on 127.0.0.1 port N..."
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(out[0]);
    const auto at = line.find(" port ");
    if (at == std::string::npos) {
        throw std::runtime_error("the server did not start: '" + line + "'");
    }
    // " port " is six characters, so at + 6 is the first digit, and stoi stops at the first
    // non-digit: "port 40123..." gives 40123.
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(at + 6)));
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        // A sanitizer's finding, a leak or a crash ends it otherwise.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server ended with status " << status;
    }
}

RoomClient::RoomClient(std::uint16_t port) {
    tcp::resolver resolver(io_);
    beast::get_lowest_layer(ws_).connect(resolver.resolve("127.0.0.1", std::to_string(port)));
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/");
    ws_.binary(true);
    // Queues the first read only; its handler waits for runUntil.
    read();
}

void RoomClient::read() {
    ws_.async_read(buffer_, [this](const beast::error_code& error, std::size_t) {
        if (error) {
            closed_ = true;
            return;
        }
        received_.push_back(beast::buffers_to_string(buffer_.data()));
        // Without this the next message would be appended to the one already queued. Calling read
        // again keeps exactly one read pending until an error ends the chain.
        buffer_.consume(buffer_.size());
        read();
    });
}

// Runs one handler at a time so that done is checked after each. It returns silently on timeout or
// when no work is left, so callers must look at the state themselves. The restart is needed
// because an io_context that ran out of work stays stopped.
void RoomClient::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    io_.restart();
    while (!done()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero() || io_.run_one_for(left) == 0) {
            if (io_.stopped() || std::chrono::steady_clock::now() >= deadline) {
                return;
            }
        }
    }
}

bool RoomClient::sendBytes(const std::string& bytes, bool binary) {
    if (closed_) {
        return false;
    }
    bool done = false;
    bool ok = false;
    // The frame type is a setting of the stream, so it is put back to binary after the write.
    ws_.text(!binary);
    ws_.async_write(asio::buffer(bytes), [&](const beast::error_code& error, std::size_t) {
        done = true;
        ok = !error;
    });
    runUntil([&] { return done; }, std::chrono::seconds(5));
    ws_.binary(true);
    return ok;
}

// Frames queued before the connection closed are still handed out; nullopt means the queue was
// empty at the timeout or the close.
std::optional<std::string> RoomClient::receiveBytes(std::chrono::milliseconds timeout) {
    runUntil([&] { return !received_.empty() || closed_; }, timeout);
    if (received_.empty()) {
        return std::nullopt;
    }
    std::string frame = std::move(received_.front());
    received_.pop_front();
    return frame;
}

std::optional<net::Message> RoomClient::receive(std::chrono::milliseconds timeout) {
    const auto frame = receiveBytes(timeout);
    if (!frame) {
        return std::nullopt;
    }
    net::Decoded decoded = net::decode(*frame);
    if (!decoded.message) {
        throw std::runtime_error("the server sent a broken message: " + decoded.error);
    }
    return decoded.message;
}

// Unlike receive, this skips frames that don't decode. Ending.closed stays false if the timeout
// came first.
RoomClient::Ending RoomClient::untilClosed(std::chrono::milliseconds timeout) {
    runUntil([&] { return closed_; }, timeout);
    Ending ending;
    ending.closed = closed_;
    while (!received_.empty()) {
        if (auto decoded = net::decode(received_.front()); decoded.message) {
            ending.messages.push_back(std::move(*decoded.message));
        }
        received_.pop_front();
    }
    return ending;
}

// Cuts the TCP connection without a WebSocket close handshake, as a vanished player would.
void RoomClient::leave() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
    closed_ = true;
}

std::optional<net::Room> RoomClient::hello(net::Role role, const std::string& code, const net::Token& token) {
    net::Hello message;
    message.build = "test";
    message.role = role;
    message.code = code;
    message.token = token;
    send(message);
    auto answer = receive();
    if (!answer || !std::holds_alternative<net::Room>(*answer)) {
        if (answer) {
            // receive has already taken the answer off the queue, so a refusal goes back to the
            // front to keep its order.
            received_.push_front(net::encode(*answer));  // for untilClosed
        }
        return std::nullopt;
    }
    return std::get<net::Room>(*answer);
}

HttpAnswer httpGet(std::uint16_t port, const std::string& target) {
    namespace http = beast::http;
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::resolver(io).resolve("127.0.0.1", std::to_string(port)));
    // 11 is Beast's way of writing HTTP/1.1.
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return {response.result_int(), std::string(response[http::field::content_type]), response.body()};
}

// The first Bye wins; nullopt if there is none.
std::optional<net::Bye> byeOf(const std::vector<net::Message>& messages) {
    for (const auto& message : messages) {
        if (const auto* bye = std::get_if<net::Bye>(&message)) {
            return *bye;
        }
    }
    return std::nullopt;
}

}  // namespace quendrafel::testing
