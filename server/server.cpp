/*
 * Serves the site over HTTP and the rooms over WebSocket from one io_context run by one thread, so
 * nothing here takes a lock. Server::accept() gives a new socket to an HttpSession, which answers
 * requests in turn until one asks for an upgrade; the socket then moves into a RoomSession, which
 * passes binary messages to Rooms and queues what Rooms sends. A session lives as long as some
 * pending handler holds its shared_ptr. Rooms refers to it as a plain Connection, so its end is
 * reported through closed().
 */
#include "server/server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <utility>

#include "server/site.hpp"

namespace quendrafel::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// What one connection may have waiting to go out: a watcher catching up
// takes a whole log at once. A client that reads slower is dropped.
constexpr std::size_t kMostQueuedBytes = (8u << 20) * 2;
// The rooms look at their clocks this often.
constexpr std::chrono::milliseconds kSweepPeriod{100};
constexpr std::chrono::seconds kRequestTimeout{30};
constexpr std::size_t kLargestRequestHeader = 8 * 1024;

class Server {
public:
    explicit Server(const ServerSettings& settings)
        : settings_(settings),
          rooms_(settings.limits),
          impairment_(settings.impairment),
          acceptor_(io_),
          sweep_(io_),
          signals_(io_, SIGINT, SIGTERM),
          start_(SteadyClock::now()) {
        // siteFile() compares paths part by part, so links in the root are resolved here: with
        // /srv/current leading to /srv/v2, no file would match otherwise. A missing directory
        // throws before anything listens.
        if (settings.site) {
            siteRoot_ = std::filesystem::canonical(*settings.site);
        }
    }

    // The overloads without an error_code throw, which is how a failure reaches the caller of
    // serve(). The port is read back from the socket, as settings_.port may be 0.
    std::uint16_t listen() {
        const tcp::endpoint endpoint(asio::ip::make_address(settings_.address), settings_.port);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(asio::socket_base::max_listen_connections);
        return acceptor_.local_endpoint().port();
    }

    // The first three calls leave operations pending, so io_.run() has work until a signal stops
    // it. stop() leaves those handlers uncalled, so clients get no BYE then.
    void run() {
        accept();
        sweep();
        signals_.async_wait([this](const beast::error_code&, int) { io_.stop(); });
        io_.run();
    }

    // Milliseconds since start_, unaffected by changes to the system's time. Rooms, Impairment and
    // the send queue share this scale; at() turns it back into a timer's time point.
    std::int64_t now_ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start_).count();
    }
    SteadyClock::time_point at(std::int64_t ms) const { return start_ + std::chrono::milliseconds(ms); }

    Rooms& rooms() { return rooms_; }
    Impairment& impairment() { return impairment_; }
    const ServerSettings& settings() const { return settings_; }
    const std::optional<std::filesystem::path>& siteRoot() const { return siteRoot_; }

private:
    void accept();
    // Arms the timer for one period and again after every expiry, so a limit passed just after one
    // sweep is acted on about 100 ms later.
    void sweep() {
        sweep_.expires_after(kSweepPeriod);
        sweep_.async_wait([this](const beast::error_code& error) {
            if (!error) {
                rooms_.expire(now_ms());
                sweep();
            }
        });
    }

    ServerSettings settings_;
    Rooms rooms_;
    Impairment impairment_;
    std::optional<std::filesystem::path> siteRoot_;
    // Declared after rooms_, so the handlers it still holds, and the sessions they own, are
    // destroyed while rooms_ exists; declared before the acceptor, timer and signals, which are
    // built on it.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    asio::steady_timer sweep_;
    asio::signal_set signals_;
    SteadyClock::time_point start_;
};

// A client of the rooms: its WebSocket, and what waits to be sent to it.
class RoomSession : public Connection, public std::enable_shared_from_this<RoomSession> {
public:
    RoomSession(tcp::socket socket, Server& server)
        : ws_(std::move(socket)), server_(server), delay_(ws_.get_executor()) {}

    void run(http::request<http::empty_body> request) {
        // The WebSocket stream keeps its own timeouts, set next, so the TCP stream's deadline must
        // not run beside them.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        timeout.idle_timeout = std::chrono::milliseconds(server_.settings().silence_ms);
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(http::field::server, "quendrafel-server"); }));
        // Larger frames close the connection before they are read whole.
        ws_.read_message_max(net::kLargestStartMessage);
        ws_.binary(true);
        ws_.async_accept(request, [self = shared_from_this()](const beast::error_code& error) {
            if (!error) {
                self->read();
            }
        });
    }

    // Does not call back into Rooms, which may be in the middle of its own work: the frame is
    // counted, queued and left to pump().
    void send(Frame frame) override {
        if (closing_) {
            return;
        }
        // With 10 MiB waiting, a frame of 7 MiB makes 17 and passes the bound of 16; it is not
        // queued, and the session is dropped.
        queuedBytes_ += frame->size();
        if (queuedBytes_ > kMostQueuedBytes) {
            // Not from inside the rooms' own call: they are busy with this send.
            closing_ = true;
            asio::post(ws_.get_executor(), [self = shared_from_this()] { self->drop(); });
            return;
        }
        // 0 means at once: now_ms() does not fall below 0, so pump() finds nothing to wait for.
        // Under impairment the previous frame's due time is passed in with the clock.
        std::int64_t due_ms = 0;
        if (server_.impairment().active()) {
            due_ms = server_.impairment().due_ms(server_.now_ms(), lastDue_ms_);
            lastDue_ms_ = due_ms;
        }
        queue_.push_back({std::move(frame), due_ms});
        pump();
    }

    // The last frame goes through send() before closing_ is set, because send() ignores frames
    // after that. pump() closes only when the queue is empty, so frames queued earlier still go
    // out.
    void close(Frame last) override {
        if (closing_) {
            return;
        }
        if (last) {
            send(std::move(last));
        }
        closing_ = true;
        pump();
    }

private:
    struct Outgoing {
        Frame frame;
        std::int64_t due_ms;
    };

    void read() {
        ws_.async_read(
            buffer_, [self = shared_from_this()](const beast::error_code& error, std::size_t) { self->onRead(error); });
    }

    void onRead(const beast::error_code& error) {
        if (error) {
            gone();
            return;
        }
        if (closing_) {
            return;  // the close handshake reads on by itself
        }
        const std::string frame = beast::buffers_to_string(buffer_.data());
        // async_read() appends to the buffer, so without this the next message would arrive joined
        // to this one.
        buffer_.consume(buffer_.size());
        if (!ws_.got_binary()) {
            // This close does not come from Rooms, so Rooms is told first that the connection is
            // over.
            server_.rooms().closed(*this, server_.now_ms());
            close(std::make_shared<const std::string>(
                net::encode(net::Bye{net::kWatcherSeat, net::ByeReason::Refused, "messages are binary frames"})));
            return;
        }
        server_.rooms().received(*this, frame, server_.now_ms());
        // received() may have led to close() or send() on this very session, and either can set
        // closing_.
        if (!closing_) {
            read();
        }
    }

    // Writes the queue in order, each frame at its due time, then the close.
    void pump() {
        // writing_ stands for a pending write or a pending delay. The stream takes one write at a
        // time, and a frame that waits for its due time must hold back those behind it.
        if (writing_ || wentAway_) {
            return;
        }
        if (queue_.empty()) {
            // Reached once the last frame is out, so a BYE goes ahead of the close. closeSent_
            // keeps a later pump() from starting a second one.
            if (closing_ && !closeSent_) {
                closeSent_ = true;
                ws_.async_close(websocket::close_code::normal,
                                [self = shared_from_this()](const beast::error_code&) { self->drop(); });
            }
            return;
        }
        writing_ = true;
        const Outgoing& next = queue_.front();
        // A frame due at 1500 when the clock reads 1420 waits 80 ms.
        if (next.due_ms > server_.now_ms()) {
            delay_.expires_at(server_.at(next.due_ms));
            delay_.async_wait([self = shared_from_this()](const beast::error_code&) {
                self->writing_ = false;
                if (self->wentAway_) {
                    return;
                }
                // The front is still the frame waited for: sends only append, and gone(), which
                // clears the queue, sets wentAway_. Due time 0 lets pump() write it without
                // another look at the clock.
                self->queue_.front().due_ms = 0;
                self->pump();
            });
            return;
        }
        ws_.async_write(asio::buffer(*next.frame),
                        [self = shared_from_this()](const beast::error_code& error, std::size_t) {
                            self->writing_ = false;
                            // Checked before front() is touched, since gone() may have emptied the
                            // queue while the write ran.
                            if (error || self->wentAway_) {
                                self->gone();
                                return;
                            }
                            self->queuedBytes_ -= self->queue_.front().frame->size();
                            self->queue_.pop_front();
                            self->pump();
                        });
    }

    // The socket is gone: the rooms hear of it once.
    void gone() {
        // A read, a write and drop() can each end up here. The flag is set before Rooms is told,
        // so a nested or later call does nothing.
        if (!wentAway_) {
            wentAway_ = true;
            queue_.clear();
            server_.rooms().closed(*this, server_.now_ms());
        }
    }

    // Closing the socket makes pending reads and writes end with an error, and their handlers then
    // let go of the session.
    void drop() {
        gone();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    websocket::stream<beast::tcp_stream> ws_;
    Server& server_;
    beast::flat_buffer buffer_;
    asio::steady_timer delay_;
    std::deque<Outgoing> queue_;
    std::size_t queuedBytes_ = 0;
    std::int64_t lastDue_ms_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool wentAway_ = false;
};

// A connection before it is a room's: HTTP requests for the site, until one
// asks for a WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {}

    // A parser takes one message, so each request gets a new one. buffer_ stays, as it may already
    // hold bytes of a body or of the next request.
    void read() {
        parser_.emplace();
        parser_->header_limit(kLargestRequestHeader);
        stream_.expires_after(kRequestTimeout);
        // The header first: a request under /api/ may bring a body.
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](const beast::error_code& error, std::size_t) { self->onRead(error); });
    }

private:
    void onRead(const beast::error_code& error) {
        if (error) {
            shutDown();
            return;
        }
        // /api/list goes to the handler, /api to the site. With no handler set, both are looked up
        // as files.
        if (server_.settings().api && parser_->get().target().starts_with("/api/")) {
            readApiBody();
            return;
        }
        if (!parser_->is_done()) {
            shutDown();  // a body nothing here reads
            return;
        }
        http::request<http::empty_body> request = parser_->release();
        if (websocket::is_upgrade(request)) {
            // The socket moves out and no operation is left here, so this HttpSession ends when
            // the handler returns.
            std::make_shared<RoomSession>(stream_.release_socket(), server_)->run(std::move(request));
            return;
        }
        respond(request);
    }

    void respond(const http::request<http::empty_body>& request) {
        const bool head = request.method() == http::verb::head;
        if (request.method() != http::verb::get && !head) {
            sendText(request, http::status::method_not_allowed, "only GET and HEAD\n");
            return;
        }
        const auto& root = server_.siteRoot();
        const auto file =
            root ? siteFile(*root, std::string_view(request.target().data(), request.target().size())) : std::nullopt;
        if (!file) {
            sendText(request, http::status::not_found,
                     root ? "not found\n" : "this server serves the rooms of online play only\n");
            return;
        }
        http::file_body::value_type body;
        beast::error_code error;
        body.open(file->c_str(), beast::file_mode::scan, error);
        if (error) {
            sendText(request, http::status::not_found, "not found\n");
            return;
        }
        auto response = std::make_shared<http::response<http::file_body>>(http::status::ok, request.version());
        response->set(http::field::server, "quendrafel-server");
        response->set(http::field::content_type, std::string(mimeType(*file)));
        response->set("X-Content-Type-Options", "nosniff");
        response->keep_alive(request.keep_alive());
        const std::uint64_t size = body.size();
        // HEAD on a file gets the header GET would, with the file's size and no body. base()
        // carries over the fields set above, the keep-alive choice among them.
        if (head) {
            auto headers = std::make_shared<http::response<http::empty_body>>(http::status::ok, request.version());
            headers->base() = response->base();
            headers->content_length(size);
            write(headers);
            return;
        }
        response->body() = std::move(body);
        response->prepare_payload();
        write(response);
    }

    // The gallery's requests: read whole (within a bound), answered by its handler.
    void readApiBody() {
        // A parser can change its body type only while no body has been read, which is why read()
        // asks for the header alone.
        apiParser_.emplace(std::move(*parser_));
        apiParser_->body_limit(kLargestApiBody);
        http::async_read(
            stream_, buffer_, *apiParser_,
            [self = shared_from_this()](const beast::error_code& error, std::size_t) { self->onApiRead(error); });
    }

    void onApiRead(const beast::error_code& error) {
        if (error && error != http::error::body_limit) {
            shutDown();
            return;
        }
        http::request<http::string_body> request = apiParser_->release();
        ApiAnswer answer;
        if (error) {
            answer = {413, "application/json", "{\"reason\":\"the request is larger than any upload\"}\n"};
            // The rest of the body is still unread and would be taken for the next request, so the
            // connection ends after this answer.
            request.keep_alive(false);
        } else {
            beast::error_code no_address;
            const auto from = stream_.socket().remote_endpoint(no_address);
            // Runs on the server's one thread, so the rooms wait until the handler returns. If the
            // client's address cannot be had, the handler gets an empty string.
            answer = server_.settings().api(
                ApiRequest{std::string(request.method_string()), std::string(request.target()),
                           std::string(request[http::field::content_type]), std::move(request.body()),
                           no_address ? std::string() : from.address().to_string()});
        }
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status),
                                                                            request.version());
        response->set(http::field::server, "quendrafel-server");
        response->set(http::field::content_type, answer.contentType);
        response->set("X-Content-Type-Options", "nosniff");
        response->keep_alive(request.keep_alive());
        response->body() = std::move(answer.body);
        response->prepare_payload();
        write(response);
    }

    void sendText(const http::request<http::empty_body>& request, http::status status, std::string text) {
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::server, "quendrafel-server");
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        response->keep_alive(request.keep_alive());
        response->body() = std::move(text);
        response->prepare_payload();
        write(response);
    }

    // async_write() only refers to the response, so the handler's copy of the pointer keeps it
    // alive until the write ends.
    template <class Response>
    void write(std::shared_ptr<Response> response) {
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](const beast::error_code& error, std::size_t) {
                              if (error || !response->keep_alive()) {
                                  self->shutDown();
                              } else {
                                  self->read();
                              }
                          });
    }

    // Ends the sending side only. No operation is started after it, so the session goes with its
    // last handler, and that closes the socket.
    void shutDown() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    Server& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::optional<http::request_parser<http::string_body>> apiParser_;
};

void Server::accept() {
    acceptor_.async_accept([this](const beast::error_code& error, tcp::socket socket) {
        if (!error) {
            std::make_shared<HttpSession>(std::move(socket), *this)->read();
        }
        accept();
    });
}

}  // namespace

// `listening` is called between listen() and run(): a client that connects meanwhile waits in the
// system's queue. If listen() throws, it is not called.
void serve(const ServerSettings& settings, const std::function<void(std::uint16_t port)>& listening) {
    Server server(settings);
    listening(server.listen());
    server.run();
}

}  // namespace quendrafel::server
