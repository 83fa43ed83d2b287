/*
 * Brings two players together in a room, relays their frames and keeps a log that brings later
 * connections up to date. A connection's first frame goes to hello, which hosts, joins, rejoins or
 * watches; from then on members_ knows the connection and its frames go to play. The two maps must
 * agree: a member names its room by code, and the room points back through a seat or its watcher
 * list. closed undoes both sides for one connection and end for a whole room. Nothing here locks,
 * so calls must not overlap.
 */
#include "server/rooms.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "server/random_bytes.hpp"

namespace quendrafel::server {

namespace {

// The encoded bytes sit behind a shared pointer, so one frame can go to several connections
// without being encoded again.
Frame framed(const net::Message& message) { return std::make_shared<const std::string>(net::encode(message)); }

Frame byeFrame(net::ByeReason reason, const std::string& words) {
    return framed(net::Bye{.seat = net::kWatcherSeat, .reason = reason, .words = words});
}

// Compares every byte, so the time taken tells nothing of where a guess went wrong.
bool sameToken(const net::Token& a, const net::Token& b) {
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    }
    return difference == 0;
}

net::Token newToken() {
    net::Token token{};
    do {
        randomBytes(token);
    } while (token == net::Token{});  // all zero means "no token"
    return token;
}

std::uint8_t otherSeat(std::uint8_t seat) { return seat == net::kHostSeat ? net::kGuestSeat : net::kHostSeat; }

// Rounds up to whole seconds: 1500 ms reads "2 s", and 30000 ms stays "30 s".
std::string seconds(std::int64_t ms) { return std::to_string((ms + 999) / 1000) + " s"; }

}  // namespace

// Changes only ASCII letters, whatever the locale. Other characters stay, so a mistyped code
// simply finds no room.
std::string normalCode(std::string_view typed) {
    std::string code(typed);
    for (char& c : code) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return code;
}

Rooms::Rooms(RoomLimits limits) : limits_(limits) {}

void Rooms::received(Connection& from, std::string_view frame, std::int64_t now_ms) {
    const auto found = members_.find(&from);
    if (found == members_.end()) {
        hello(from, frame, now_ms);
        return;
    }
    Member& member = found->second;
    // The frame is charged to the message bound first; if that one is empty, the byte bound is not
    // touched. refuse erases the member, so `member` must not be used after it.
    if (!member.messages.take(1, now_ms) || !member.bytes.take(static_cast<double>(frame.size()), now_ms)) {
        refuse(
            from, net::ByeReason::Refused,
            "too many messages: at most " + std::to_string(static_cast<int>(limits_.messages.perSecond)) + " a second",
            now_ms);
        return;
    }
    play(from, member, frame, now_ms);
}

void Rooms::hello(Connection& from, std::string_view frame, std::int64_t now_ms) {
    const net::Decoded decoded = net::decode(frame);
    const auto* hello = decoded.message ? std::get_if<net::Hello>(&*decoded.message) : nullptr;
    if (hello == nullptr) {
        refuse(from, net::ByeReason::Refused, "the first message must be a HELLO", now_ms);
        return;
    }
    if (hello->protocol != net::kProtocolVersion) {
        refuse(from, net::ByeReason::Refused,
               "this server speaks protocol " + std::to_string(net::kProtocolVersion) + ", the game protocol " +
                   std::to_string(hello->protocol),
               now_ms);
        return;
    }
    const bool hasToken = hello->token != net::Token{};
    // A host without a code asks for a new room. A host with a code is coming back to an existing
    // one, and the switch below lets it in only with the seat's token.
    if (hello->role == net::Role::Host && hello->code.empty()) {
        if (hasToken) {
            refuse(from, net::ByeReason::Refused, "a seat's token needs its room's code", now_ms);
            return;
        }
        host(from, now_ms);
        return;
    }
    const auto room = rooms_.find(normalCode(hello->code));
    if (room == rooms_.end()) {
        refuse(from, net::ByeReason::Refused, "there is no room with this code", now_ms);
        return;
    }
    switch (hello->role) {
        case net::Role::Host:
        case net::Role::Join: {
            const std::uint8_t seat = hello->role == net::Role::Host ? net::kHostSeat : net::kGuestSeat;
            if (hasToken) {
                // Seat numbers are one above their index in `seats`.
                Seat& taken = room->second.seats[seat - 1];
                // `taken` stays true when a connection is lost, because closed clears only the
                // pointer. That keeps the seat for whoever holds its token and keeps a new guest
                // out.
                if (!taken.taken || !sameToken(taken.token, hello->token)) {
                    refuse(from, net::ByeReason::Refused, "this is not the seat's token", now_ms);
                    return;
                }
                rejoin(from, room->second, seat, now_ms);
            } else if (seat == net::kHostSeat) {
                refuse(from, net::ByeReason::Refused, "the room has its host", now_ms);
            } else {
                join(from, room->second, seat, now_ms);
            }
            return;
        }
        case net::Role::Watch:
            watch(from, room->second, now_ms);
            return;
    }
}

void Rooms::host(Connection& from, std::int64_t now_ms) {
    if (rooms_.size() >= limits_.mostRooms) {
        refuse(from, net::ByeReason::Refused, "the server has no room for another game", now_ms);
        return;
    }
    const std::string code = newCode();
    // Creates the entry. References into a std::map stay valid while other rooms come and go, so
    // `room` can be passed on.
    Room& room = rooms_[code];
    room.code = code;
    room.seats[0].taken = true;
    // The token must be set before takeSeat, which sends it to the player.
    room.seats[0].token = newToken();
    takeSeat(from, room, net::kHostSeat, now_ms, net::PeerEvent::Joined);
}

void Rooms::join(Connection& from, Room& room, std::uint8_t seat, std::int64_t now_ms) {
    Seat& guest = room.seats[seat - 1];
    if (guest.taken) {
        refuse(from, net::ByeReason::Refused, "the room has two players already", now_ms);
        return;
    }
    guest.taken = true;
    guest.token = newToken();
    takeSeat(from, room, seat, now_ms, net::PeerEvent::Joined);
}

void Rooms::rejoin(Connection& from, Room& room, std::uint8_t seat, std::int64_t now_ms) {
    Seat& mine = room.seats[seat - 1];
    // A goodbye is final for the seat, even while the room lives on for the other player.
    if (mine.saidBye) {
        refuse(from, net::ByeReason::Refused, "this room's game is over", now_ms);
        return;
    }
    if (mine.connection != nullptr) {
        // A reloaded page, or a connection the network dropped unnoticed: the
        // newest one holds the token, so it takes the seat.
        members_.erase(mine.connection);
        // The old connection's member entry is already gone, so when closed is later called for
        // it, it returns early and cannot empty the seat that the newer connection now holds.
        mine.connection->close(byeFrame(net::ByeReason::Left, "this seat was taken up again by a newer connection"));
        mine.connection = nullptr;
    }
    takeSeat(from, room, seat, now_ms, net::PeerEvent::Back);
}

// The shared end of host, join and rejoin. The newcomer first learns its seat, code and token,
// then gets the log from the start, then hears how the other seat stands; last, the other player
// is told of the arrival.
void Rooms::takeSeat(Connection& from, Room& room, std::uint8_t seat, std::int64_t now_ms, net::PeerEvent event) {
    Seat& mine = room.seats[seat - 1];
    mine.connection = &from;
    mine.awaySince_ms = 0;
    room.lastMessage_ms = now_ms;
    // The bounds start full with each connection, so a returning player is not held to what its
    // old connection had used up.
    members_[&from] = Member{room.code, seat, RateBound(limits_.messages, now_ms), RateBound(limits_.bytes, now_ms)};
    from.send(framed(net::Room{.seat = seat, .code = room.code, .token = mine.token}));
    sendLog(room, from);
    const std::uint8_t other = otherSeat(seat);
    const Seat& theirs = room.seats[other - 1];
    // A seat nobody has taken yet is not mentioned; one that is taken but without a connection is
    // reported as Left.
    if (theirs.taken) {
        from.send(framed(net::Peer{
            .seat = other, .event = theirs.connection != nullptr ? net::PeerEvent::Joined : net::PeerEvent::Left}));
    }
    sendToSeat(room, other, framed(net::Peer{.seat = seat, .event = event}));
}

void Rooms::watch(Connection& from, Room& room, std::int64_t now_ms) {
    if (room.watchers.size() >= limits_.mostWatchers) {
        refuse(from, net::ByeReason::Refused, "the room has as many watchers as it takes", now_ms);
        return;
    }
    // From here play sends the watcher each frame it logs, and the log sent below covers what came
    // before, so the watcher has no gap.
    room.watchers.push_back(&from);
    members_[&from] =
        Member{room.code, net::kWatcherSeat, RateBound(limits_.messages, now_ms), RateBound(limits_.bytes, now_ms)};
    from.send(framed(net::Room{.seat = net::kWatcherSeat, .code = room.code, .token = net::Token{}}));
    sendLog(room, from);
}

// Checks a frame from a known member, then logs and relays it. refuse and end both erase the
// sender's member entry, and end the room too, so each of those calls is followed by a return.
void Rooms::play(Connection& from, Member& member, std::string_view frame, std::int64_t now_ms) {
    // end removes a room's members together with the room, so a member's code still finds its room
    // and the result is used without a test.
    const auto roomAt = rooms_.find(member.code);
    Room& room = roomAt->second;
    const auto type = net::peekType(frame);
    if (member.seat == net::kWatcherSeat) {
        // A watcher may say goodbye; it has nothing else to say.
        if (type != net::MessageType::Bye) {
            refuse(from, net::ByeReason::Refused, "a watcher sends no messages", now_ms);
        }
        // The goodbye itself changes nothing; the watcher is taken off the list when closed is
        // called for its connection.
        return;
    }
    // A player that breaks the protocol ends the game for both: the other
    // one is told at once why, rather than wait out the reconnect time.
    const auto breach = [&](net::ByeReason reason, const std::string& words) {
        // The words are put together before end runs, since end destroys the `member` and `room`
        // they are taken from.
        end(roomAt, reason, "player " + std::to_string(member.seat) + " sent what the server refuses: " + words);
    };
    const net::Decoded decoded = net::decode(frame);
    if (!decoded.message) {
        breach(net::ByeReason::Broken, "a broken message: " + decoded.error);
        return;
    }
    if (type == net::MessageType::Hello || type == net::MessageType::Room || type == net::MessageType::Peer) {
        breach(net::ByeReason::Refused, "only the first message is a HELLO, and only the server sends ROOM and PEER");
        return;
    }
    const auto seat = net::peekSeat(frame);
    // A frame without a readable seat gives an empty optional, which equals no seat number and is
    // refused too; the message then shows 0.
    if (seat != member.seat) {
        breach(net::ByeReason::Refused,
               "a message for seat " + std::to_string(seat.value_or(0)) + " from seat " + std::to_string(member.seat));
        return;
    }
    Seat& mine = room.seats[member.seat - 1];
    if (type == net::MessageType::Input || type == net::MessageType::Wait) {
        const auto step = net::peekStep(frame);
        // INPUT and WAIT share one count for each seat: after step 7 only step 8 is taken, and a
        // repeated 7 or an early 9 ends the game. An empty step never matches, so the dereference
        // below has a value. The count lives in the seat and so carries on after a reconnect.
        if (step != mine.lastStep + 1) {
            breach(net::ByeReason::Refused,
                   "step " + std::to_string(step.value_or(0)) + " after step " + std::to_string(mine.lastStep));
            return;
        }
        mine.lastStep = *step;
    }
    if (type == net::MessageType::Start) {
        if (member.seat != net::kHostSeat || room.started) {
            breach(net::ByeReason::Refused, "the host starts the game, once");
            return;
        }
        room.started = true;
    }
    // Set before the ping branch, so pings between the players also hold off the idle limit.
    room.lastMessage_ms = now_ms;
    const std::uint8_t other = otherSeat(member.seat);
    // `frame` is only a view of the caller's bytes. This one copy is shared by the log and the
    // receivers.
    auto bytes = std::make_shared<const std::string>(frame);
    // Pings and pongs matter only between the two connected players, so they stay out of the log
    // and are not sent to watchers.
    if (type == net::MessageType::Ping || type == net::MessageType::Pong) {
        sendToSeat(room, other, bytes);
        return;
    }
    // Tested before adding, so the log may reach the limit exactly but not pass it. Dropping the
    // frame instead would leave a gap for those who replay the log.
    if (room.logBytes + bytes->size() > limits_.mostLogBytes) {
        end(roomAt, net::ByeReason::Refused, "the room's log is full");
        return;
    }
    room.logBytes += bytes->size();
    room.log.push_back(bytes);
    sendToSeat(room, other, bytes);
    for (Connection* watcher : room.watchers) {
        watcher->send(bytes);
    }
    if (type == net::MessageType::Bye) {
        // From now on rejoin refuses this seat, expiry does not wait for it, and closed treats the
        // game as over.
        mine.saidBye = true;
    }
}

void Rooms::closed(Connection& connection, std::int64_t now_ms) {
    const auto found = members_.find(&connection);
    if (found == members_.end()) {
        return;
    }
    // Moved out before the erase, because the code and the seat are still needed below.
    const Member member = std::move(found->second);
    members_.erase(found);
    const auto roomAt = rooms_.find(member.code);
    if (roomAt == rooms_.end()) {
        return;
    }
    Room& room = roomAt->second;
    if (member.seat == net::kWatcherSeat) {
        std::erase(room.watchers, &connection);
        return;
    }
    Seat& mine = room.seats[member.seat - 1];
    mine.connection = nullptr;
    mine.awaySince_ms = now_ms;
    // One goodbye is enough to make the game over, but the room stays until both seats are without
    // a connection. Watchers do not hold it open; end closes them with it.
    const bool over = std::any_of(room.seats.begin(), room.seats.end(), [](const Seat& s) { return s.saidBye; });
    const bool empty = std::none_of(room.seats.begin(), room.seats.end(), [](const Seat& s) { return s.connection; });
    if (over && empty) {
        end(roomAt, net::ByeReason::Left, "the game is over");
        return;
    }
    // After a goodbye a lost connection is expected, so the other player is told of it only while
    // the game is still on.
    if (!over) {
        sendToSeat(room, otherSeat(member.seat), framed(net::Peer{.seat = member.seat, .event = net::PeerEvent::Left}));
    }
}

void Rooms::expire(std::int64_t now_ms) {
    for (auto room = rooms_.begin(); room != rooms_.end();) {
        // The iterator moves on before end erases the room, since erasing invalidates only the
        // iterator to that entry.
        const auto current = room++;
        if (const auto words = expiry(current->second, now_ms)) {
            end(current, net::ByeReason::Timeout, *words);
        }
    }
}

std::optional<std::string> Rooms::expiry(const Room& room, std::int64_t now_ms) const {
    for (std::uint8_t seat = net::kHostSeat; seat <= net::kGuestSeat; ++seat) {
        const Seat& s = room.seats[seat - 1];
        // With a limit of 30000, a player gone since 10000 ends the room from 40000 on. A seat
        // never taken does not count, so a host waiting alone is bound only by the idle limit.
        if (s.taken && s.connection == nullptr && !s.saidBye && now_ms - s.awaySince_ms >= limits_.reconnect_ms) {
            return "player " + std::to_string(seat) + " has been gone for " + seconds(limits_.reconnect_ms);
        }
    }
    if (now_ms - room.lastMessage_ms >= limits_.idle_ms) {
        return "nothing happened in the room for " + seconds(limits_.idle_ms);
    }
    return std::nullopt;
}

// closed comes first, so the connection is forgotten and the other player hears of it; for a
// connection that is not yet a member it does nothing. The seat itself stays taken, so its token
// can still bring the player back.
void Rooms::refuse(Connection& connection, net::ByeReason reason, const std::string& words, std::int64_t now_ms) {
    closed(connection, now_ms);
    connection.close(byeFrame(reason, words));
}

void Rooms::end(std::map<std::string, Room>::iterator room, net::ByeReason reason, const std::string& words) {
    const Frame bye = byeFrame(reason, words);
    // The connections are copied out because the erase below destroys the room that lists them.
    std::vector<Connection*> members = room->second.watchers;
    for (const Seat& seat : room->second.seats) {
        if (seat.connection != nullptr) {
            members.push_back(seat.connection);
        }
    }
    // The room goes before any connection is closed, and each member entry goes before its own
    // close, so a call to closed for that connection finds nothing left to undo.
    rooms_.erase(room);
    for (Connection* member : members) {
        members_.erase(member);
        member->close(bye);
    }
}

void Rooms::sendToSeat(Room& room, std::uint8_t seat, const Frame& frame) {
    if (Connection* to = room.seats[seat - 1].connection) {
        to->send(frame);
    }
}

void Rooms::sendLog(const Room& room, Connection& to) {
    for (const Frame& frame : room.log) {
        to.send(frame);
    }
}

// Draws random letters until no open room has the code. A code is free again once its room has
// ended.
std::string Rooms::newCode() const {
    std::string code(kCodeLength, ' ');
    do {
        std::array<std::uint8_t, kCodeLength> bytes{};
        randomBytes(bytes);
        for (std::size_t i = 0; i < kCodeLength; ++i) {
            code[i] = kCodeAlphabet[bytes[i] % kCodeAlphabet.size()];
        }
    } while (rooms_.count(code) != 0);
    return code;
}

}  // namespace quendrafel::server
