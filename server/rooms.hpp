// The rooms of online play as the relay keeps them: who sits where, what is
// passed on to whom, each room's log, and the bounds a client is held to.
// Nothing here knows sockets: a connection is something to send frames to
// and to close, and the time comes in with every call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/codec.hpp"
#include "server/rate_bound.hpp"

namespace quendrafel::server {

using Frame = std::shared_ptr<const std::string>;

// One client's WebSocket as the rooms see it.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void send(Frame frame) = 0;
    // Sends `last` and then closes; the rooms forget the connection at once.
    virtual void close(Frame last) = 0;
};

struct RoomLimits {
    std::int64_t reconnect_ms = 30'000;   // a player gone this long ends the room
    std::int64_t idle_ms = 15 * 60'000;   // a room where nobody sent anything this long ends
    std::size_t mostLogBytes = 8u << 20;  // a room's log; a game of an hour needs about 4 MiB
    std::size_t mostRooms = 10'000;
    std::size_t mostWatchers = 64;                 // each room's
    RateBound::Limits messages{50, 100};           // a second, and at once: 9 frames, pings, files
    RateBound::Limits bytes{64 << 10, 512 << 10};  // START's files come in one message
};

// Everything a room's members send that the rooms refuse or end with, for
// the words of the BYE that closes them.
class Rooms {
public:
    explicit Rooms(RoomLimits limits);
    Rooms(const Rooms&) = delete;
    Rooms& operator=(const Rooms&) = delete;

    // A frame from a connection: its HELLO first, then the messages of its seat.
    void received(Connection& from, std::string_view frame, std::int64_t now_ms);
    // The connection's socket is gone (the client left, or the network did).
    void closed(Connection& connection, std::int64_t now_ms);
    // Ends the rooms whose player has been gone too long or that were idle.
    void expire(std::int64_t now_ms);

    std::size_t roomCount() const { return rooms_.size(); }
    const RoomLimits& limits() const { return limits_; }

private:
    struct Seat {
        bool taken = false;
        net::Token token{};
        Connection* connection = nullptr;
        std::int64_t awaySince_ms = 0;  // when connection became null
        std::uint32_t lastStep = 0;     // of its INPUT and WAIT messages
        bool saidBye = false;
    };
    struct Room {
        std::string code;
        std::array<Seat, 2> seats;  // the host's, the guest's
        std::vector<Connection*> watchers;
        std::vector<Frame> log;
        std::size_t logBytes = 0;
        bool started = false;
        std::int64_t lastMessage_ms = 0;
    };
    struct Member {
        std::string code;
        std::uint8_t seat = net::kWatcherSeat;
        RateBound messages;
        RateBound bytes;
    };

    void hello(Connection& from, std::string_view frame, std::int64_t now_ms);
    void host(Connection& from, std::int64_t now_ms);
    void join(Connection& from, Room& room, std::uint8_t seat, std::int64_t now_ms);
    void rejoin(Connection& from, Room& room, std::uint8_t seat, std::int64_t now_ms);
    // Gives `from` the seat, the log so far, and tells the other seat.
    void takeSeat(Connection& from, Room& room, std::uint8_t seat, std::int64_t now_ms, net::PeerEvent event);
    void watch(Connection& from, Room& room, std::int64_t now_ms);
    void play(Connection& from, Member& member, std::string_view frame, std::int64_t now_ms);

    // Closes `connection` with a BYE from the server.
    void refuse(Connection& connection, net::ByeReason reason, const std::string& words, std::int64_t now_ms);
    void end(std::map<std::string, Room>::iterator room, net::ByeReason reason, const std::string& words);
    // Why the room ends now, if it does.
    std::optional<std::string> expiry(const Room& room, std::int64_t now_ms) const;
    void sendToSeat(Room& room, std::uint8_t seat, const Frame& frame);
    void sendLog(const Room& room, Connection& to);
    std::string newCode() const;

    RoomLimits limits_;
    std::map<std::string, Room> rooms_;
    std::map<Connection*, Member> members_;
};

// A room's code as a person may type it: the letters in either case.
std::string normalCode(std::string_view typed);
// The letters of a room's code: 32 signs, no 0, 1, I or O to misread.
inline constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
inline constexpr std::size_t kCodeLength = 7;  // 35 bits

}  // namespace quendrafel::server
