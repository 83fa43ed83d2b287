/*
 * Runs a WebSocket client over Boost.Beast, plain or over TLS, with one network thread for each
 * connection, and hands what arrives to the game's thread. Connecting is a chain of callbacks:
 * resolve, connect, TLS handshake when secure, WebSocket handshake, then a read loop beside a
 * chain of writes. Outgoing bytes are posted into the io_context and queued there, so the mutex
 * guards only the inbox and the closed state. A failed step records its reason and starts no
 * further step. Destruction posts the close, which stops the io_context, and then joins the
 * thread.
 */
#include "hosts/websocket_transport.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "net/codec.hpp"

namespace quendrafel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kCloseTimeout{1};

}  // namespace

// What the game's thread and the network's thread share, and the network's
// side of it. Everything but the inbox and the close runs on the network's
// thread, in its io_context.
struct WebSocketTransport::Connection {
    virtual ~Connection() = default;
    // On the game's thread: queue, and close after the queue.
    virtual void send(std::string bytes) = 0;
    virtual void close() = 0;

    // The first reason stays: when a broken connection fails both the pending read and the pending
    // write, the second call changes nothing.
    void fail(const std::string& why) {
        const std::lock_guard lock(mutex);
        if (!closed) {
            closed = true;
            closedWhy = why;
        }
    }
    void deliver(std::string bytes) {
        const std::lock_guard lock(mutex);
        inbox.push_back(std::move(bytes));
    }

    // Held in the base so that it outlives Client's resolver, stream and timer, which refer to it:
    // the derived class's members are destroyed first.
    asio::io_context io;
    std::thread thread;
    std::mutex mutex;
    std::deque<std::string> inbox;
    bool closed = false;
    std::string closedWhy;
};

namespace {

template <bool Secure>
class Client final : public WebSocketTransport::Connection {
public:
    using Stream = std::conditional_t<Secure, websocket::stream<beast::ssl_stream<beast::tcp_stream>>,
                                      websocket::stream<beast::tcp_stream>>;

    explicit Client(net::ServerUrl server) : server_(std::move(server)) {
        if constexpr (Secure) {
            tls_.set_default_verify_paths();
            tls_.set_verify_mode(asio::ssl::verify_peer);
        }
    }

    void start() {
        resolver_.async_resolve(server_.host, server_.port,
                                [this](beast::error_code failure, const tcp::resolver::results_type& addresses) {
                                    if (failure) {
                                        fail("cannot find the server " + server_.host + ": " + failure.message());
                                        return;
                                    }
                                    connect(addresses);
                                });
    }

    void send(std::string bytes) override {
        // The handler owns the bytes and runs on the network's thread, so outbox_ needs no lock.
        // Once io has stopped, the handler does not run and the message goes nowhere.
        asio::post(io, [this, bytes = std::move(bytes)]() mutable {
            outbox_.push_back(std::move(bytes));
            writeNext();
        });
    }

    void close() override {
        asio::post(io, [this] {
            closing_ = true;
            // Started before the queue is flushed, so one second covers the remaining writes and
            // the closing handshake together.
            closeTimer_.expires_after(kCloseTimeout);
            closeTimer_.async_wait([this](beast::error_code) { io.stop(); });
            // Before the WebSocket handshake is done nothing can be sent, so the attempt and its
            // queue are dropped instead of waiting out kConnectTimeout.
            if (!open_) {
                io.stop();
                return;
            }
            writeNext();
        });
    }

private:
    Stream makeStream() {
        if constexpr (Secure) {
            return Stream(io, tls_);
        } else {
            return Stream(io);
        }
    }

    void connect(const tcp::resolver::results_type& addresses) {
        // One deadline for the TCP connect and the TLS handshake: if connecting takes 4 of the 10
        // seconds, 6 are left for TLS. The name lookup before it is not covered.
        beast::get_lowest_layer(stream_).expires_after(kConnectTimeout);
        beast::get_lowest_layer(stream_).async_connect(
            addresses, [this](beast::error_code failure, const tcp::endpoint&) {
                if (failure) {
                    fail("cannot reach the server " + server_.host + ": " + failure.message());
                    return;
                }
                if constexpr (Secure) {
                    auto& tls_stream = stream_.next_layer();
                    // The server's name for its certificate, and the check of it.
                    SSL_set_tlsext_host_name(tls_stream.native_handle(), server_.host.c_str());
                    // verify_peer checks the certificate's chain; this also ties the certificate
                    // to server_.host, and has to be set before the handshake starts.
                    tls_stream.set_verify_callback(asio::ssl::host_name_verification(server_.host));
                    tls_stream.async_handshake(asio::ssl::stream_base::client, [this](beast::error_code tls_failure) {
                        if (tls_failure) {
                            fail("no secure connection to " + server_.host + ": " + tls_failure.message());
                            return;
                        }
                        handshake();
                    });
                } else {
                    handshake();
                }
            });
    }

    void handshake() {
        // The WebSocket stream keeps its own timeouts from here on; the connect deadline, left
        // running, would cut off the open connection.
        beast::get_lowest_layer(stream_).expires_never();
        stream_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        stream_.read_message_max(net::kLargestStartMessage);
        stream_.binary(true);
        const bool usual_port = server_.port == (Secure ? "443" : "80");
        // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" with port
        // 8080 becomes "[::1]:8080". The usual port is left out.
        const std::string host = server_.host.find(':') != std::string::npos ? "[" + server_.host + "]" : server_.host;
        stream_.async_handshake(
            usual_port ? host : host + ":" + server_.port, server_.path, [this](beast::error_code failure) {
                if (failure) {
                    fail("the server " + server_.host + " did not take the game's connection: " + failure.message());
                    return;
                }
                open_ = true;
                read();
                // Sends what was queued while connecting; those earlier calls returned early
                // because open_ was false.
                writeNext();
            });
    }

    void read() {
        stream_.async_read(buffer_, [this](beast::error_code failure, std::size_t) {
            if (failure) {
                fail(failure == websocket::error::closed ? "the server closed the connection"
                                                         : "the connection broke: " + failure.message());
                return;
            }
            deliver(beast::buffers_to_string(buffer_.data()));
            // Without this the next message would be appended to this one, as async_read adds to
            // what the buffer holds.
            buffer_.consume(buffer_.size());
            read();
        });
    }

    // Keeps at most one write in flight, as Beast requires. Each finished write calls this again,
    // so a close asked for during a write happens once the outbox is empty.
    void writeNext() {
        if (!open_ || writing_) {
            return;
        }
        if (outbox_.empty()) {
            if (closing_) {
                // Keeps a later call from starting a second close or a write after it.
                open_ = false;
                stream_.async_close(websocket::close_code::normal, [this](beast::error_code) { io.stop(); });
            }
            return;
        }
        writing_ = true;
        // The buffer only points at the front string, so it is popped after the write ends;
        // push_back on a deque leaves that string in place.
        stream_.async_write(asio::buffer(outbox_.front()), [this](beast::error_code failure, std::size_t) {
            writing_ = false;
            if (failure) {
                fail("the connection broke: " + failure.message());
                return;
            }
            outbox_.pop_front();
            writeNext();
        });
    }

    net::ServerUrl server_;
    asio::ssl::context tls_{asio::ssl::context::tls_client};
    tcp::resolver resolver_{io};
    // Has to come after tls_, which makeStream() uses: members are initialized in the order
    // declared.
    Stream stream_ = makeStream();
    asio::steady_timer closeTimer_{io};
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
};

template <bool Secure>
std::shared_ptr<WebSocketTransport::Connection> startClient(const net::ServerUrl& server) {
    auto client = std::make_shared<Client<Secure>>(server);
    // Gives io its first work before the thread runs it; run() returns at once when there is none.
    client->start();
    // The raw pointer stays valid because the transport joins this thread before it lets go of the
    // connection. An exception leaving the thread would end the program, so it becomes a close
    // reason.
    client->thread = std::thread([raw = client.get()] {
        try {
            raw->io.run();
        } catch (const std::exception& failure) {
            raw->fail(std::string("the network failed: ") + failure.what());
        }
    });
    return client;
}

}  // namespace

WebSocketTransport::WebSocketTransport(const net::ServerUrl& server)
    : connection_(server.secure ? startClient<true>(server) : startClient<false>(server)) {}

WebSocketTransport::~WebSocketTransport() {
    connection_->close();
    connection_->thread.join();
}

// Copies the bytes, since the network's thread takes them after this call has returned.
void WebSocketTransport::send(std::string_view bytes) { connection_->send(std::string(bytes)); }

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
    // Both are read under one lock, and messages still waiting hold back the end until take() has
    // emptied the inbox.
    return connection_->closed && connection_->inbox.empty();
}

std::string WebSocketTransport::closedWhy() {
    const std::lock_guard lock(connection_->mutex);
    return connection_->closedWhy;
}

}  // namespace quendrafel
