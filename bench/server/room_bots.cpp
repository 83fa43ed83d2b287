// Headless bots for the game server's figures: ROOMS rooms of two players on
// loopback, each player sending a frame's INPUT every 110 ms and a PING a
// second, as a game does, for SECONDS seconds. One thread; prints what went
// through. bench/server/figures.sh reads the server's CPU and memory beside.
//   server_room_bots PORT ROOMS SECONDS
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "net/codec.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
namespace net = quendrafel::net;

// Runs pairs of websocket clients against a local server on one io_context and adds up their
// traffic in a shared Totals. run starts a host Bot for each room; when the host's Room message
// arrives, its callback starts a guest with that room's code. Each seated Bot then keeps a read
// loop and a timer loop going, and its sends pass through a queue. A final timer stops the bots
// and the io_context, after which run prints the figures and chooses the exit code.
constexpr std::chrono::milliseconds kFrame{110};

// Sent messages are counted when they are queued, not when the write completes. Bytes are message
// payloads, without the websocket framing.
struct Totals {
    std::uint64_t sentMessages = 0;
    std::uint64_t sentBytes = 0;
    std::uint64_t receivedMessages = 0;
    std::uint64_t receivedBytes = 0;
    int seated = 0;
    int failed = 0;
};

// Must be owned by a shared_ptr before start is called, because start uses shared_from_this. Each
// pending handler holds such a pointer and so keeps the bot alive. The Totals is held by reference
// and must outlive the bot.
class Bot : public std::enable_shared_from_this<Bot> {
public:
    Bot(asio::io_context& io, Totals& totals, std::uint8_t seat) : ws_(io), timer_(io), totals_(totals), seat_(seat) {}

    // Connects and says HELLO; `seated` hears the room's code.
    void start(const tcp::endpoint& server, std::string code, std::function<void(const std::string&)> seated) {
        code_ = std::move(code);
        seated_ = std::move(seated);
        beast::get_lowest_layer(ws_).async_connect(server, [self = shared_from_this()](const beast::error_code& e) {
            if (e) {
                return self->fail();
            }
            self->ws_.async_handshake("127.0.0.1", "/", [self](const beast::error_code& e2) {
                if (e2) {
                    return self->fail();
                }
                // Websocket text messages must be valid UTF-8, which encoded bytes need not be, so
                // they go out as binary.
                self->ws_.binary(true);
                net::Hello hello;
                hello.build = "bench";
                hello.role = self->seat_ == net::kHostSeat ? net::Role::Host : net::Role::Join;
                hello.code = self->code_;
                self->send(net::encode(hello));
                self->read();
            });
        });
    }

    // Cancelling makes a pending wait end with an error, and stopped_ catches a tick whose handler
    // was already due. From here on, read and write errors no longer count as failures.
    void stop() {
        stopped_ = true;
        timer_.cancel();
    }

private:
    void fail() {
        // The read and the write can both fail on one broken connection; the flag counts the bot
        // once.
        if (!failed_) {
            failed_ = true;
            ++totals_.failed;
        }
    }

    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](const beast::error_code& e, std::size_t bytes) {
            if (e) {
                return self->stopped_ ? void() : self->fail();
            }
            const std::string frame = beast::buffers_to_string(self->buffer_.data());
            // Without this the next read would append to the old bytes, and the next frame would
            // begin with this one.
            self->buffer_.consume(bytes);
            ++self->totals_.receivedMessages;
            self->totals_.receivedBytes += frame.size();
            // Only the first Room message seats the bot. A later one must not start a second timer
            // loop, which would double its sending rate.
            if (!self->playing_ && net::peekType(frame) == net::MessageType::Room) {
                const auto decoded = net::decode(frame);
                const auto& room = std::get<net::Room>(*decoded.message);
                self->playing_ = true;
                ++self->totals_.seated;
                if (self->seated_) {
                    self->seated_(room.code);
                }
                self->tick();
            }
            // The next read starts only from the handler of the last, so one read is pending at a
            // time, as the stream requires.
            self->read();
        });
    }

    void tick() {
        if (stopped_) {
            return;
        }
        net::Input input;
        input.seat = seat_;
        input.step = ++step_;
        // step_ was raised just above, so the first frame has step 1, slot_ms 110 and ack 0, and
        // the fourth has step 4, slot_ms 440 and ack 3. The ack follows the bot's own count, not
        // what it has received.
        input.slot_ms = step_ * 110;
        input.picture = step_;
        input.ack = step_ - 1;
        // One key every fourth frame, about every 440 ms.
        if (step_ % 4 == 0) {
            input.keys.push_back({quendrafel::KeyPress{'c', 46}, 30});
        }
        send(net::encode(input));
        // Nine frames of 110 ms make 990 ms, so a ping goes out about once a second.
        if (step_ % 9 == 0) {
            send(net::encode(net::Ping{seat_, step_}));
        }
        // Counted from now, not from the last expiry, so a late tick delays all later ones instead
        // of being followed by a burst.
        timer_.expires_after(kFrame);
        timer_.async_wait([self = shared_from_this()](const beast::error_code& e) {
            if (!e) {
                self->tick();
            }
        });
    }

    void send(std::string frame) {
        ++totals_.sentMessages;
        totals_.sentBytes += frame.size();
        queue_.push_back(std::move(frame));
        // The stream allows one write at a time. A size of 1 means the queue was empty and no
        // write is running; otherwise the running write's handler takes this message in its turn.
        if (queue_.size() == 1) {
            write();
        }
    }

    void write() {
        // The buffer only points at the string's bytes, so the message stays at the front until
        // the handler pops it. Adding to the back of a deque leaves that string in place.
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = shared_from_this()](const beast::error_code& e, std::size_t) {
                            if (e) {
                                return self->stopped_ ? void() : self->fail();
                            }
                            self->queue_.pop_front();
                            if (!self->queue_.empty()) {
                                self->write();
                            }
                        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    Totals& totals_;
    std::uint8_t seat_;
    std::string code_;
    std::function<void(const std::string&)> seated_;
    std::uint32_t step_ = 0;
    bool playing_ = false;
    bool stopped_ = false;
    bool failed_ = false;
};

int run(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: server_room_bots PORT ROOMS SECONDS\n");
        return 2;
    }
    const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::atoi(argv[1])));
    const int rooms = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    asio::io_context io;
    Totals totals;
    std::vector<std::shared_ptr<Bot>> bots;
    for (int i = 0; i < rooms; ++i) {
        auto host = std::make_shared<Bot>(io, totals, net::kHostSeat);
        bots.push_back(host);
        // The host sends an empty code and learns the room's code from the server. The guest is
        // created in this callback, so a room whose host is never seated gets no guest, and bots
        // grows while io runs.
        host->start(server, "", [&io, &totals, &bots, server](const std::string& code) {
            auto guest = std::make_shared<Bot>(io, totals, net::kGuestSeat);
            bots.push_back(guest);
            guest->start(server, code, nullptr);
        });
    }
    // The time runs from before the connections are made, so connecting and seating are part of
    // elapsed_s and of the averages.
    asio::steady_timer end(io, std::chrono::seconds(seconds));
    const auto started = std::chrono::steady_clock::now();
    end.async_wait([&](const beast::error_code&) {
        for (auto& bot : bots) {
            bot->stop();
        }
        // Reads are still pending on the open connections and would keep io.run from returning.
        io.stop();
    });
    io.run();
    const double elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("players seated %d of %d, failed %d, over %.1f s\n", totals.seated, 2 * rooms, totals.failed,
                elapsed_s);
    // The averages divide by all 2 * rooms players, seated or not.
    std::printf("sent %llu messages (%.0f bytes a second a player), received %llu (%.0f bytes a second a player)\n",
                static_cast<unsigned long long>(totals.sentMessages),
                static_cast<double>(totals.sentBytes) / elapsed_s / (2.0 * rooms),
                static_cast<unsigned long long>(totals.receivedMessages),
                static_cast<double>(totals.receivedBytes) / elapsed_s / (2.0 * rooms));
    // With 10 rooms, success needs 20 players seated and no failure.
    return totals.failed == 0 && totals.seated == 2 * rooms ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "server_room_bots: %s\n", failure.what());
        return 1;
    }
}
