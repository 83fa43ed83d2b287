// The messages of online play, as binary WebSocket frames, and their codec.
//
// Every message is one frame: a type byte, then its fields in the order
// listed. Integers are unsigned LEB128 varints (7 bits a byte, low first, at
// most 10 bytes), except where a width is given; a text is a varint length
// and that many bytes; a list is a varint count and its items. Nothing may
// follow the last field. A seat is one byte (0 watcher or server, 1, 2) and,
// in every message that has one, comes right after the type, so a relay
// reads it without decoding. A message longer than maxMessageBytes(type), of
// an unknown type, cut short or with a field out of range does not decode.
//
//  1 HELLO   client -> server, the first message of every connection
//            protocol (kProtocolVersion), build (text, the game's version),
//            role (1 host, 2 join, 3 watch), code (text; empty for host),
//            token (16 bytes; all zero when none: a reconnect sends its seat's)
//  2 ROOM    server -> client, the answer to HELLO
//            seat (1 host, 2 guest, 0 watcher), code (text, 6 to 8
//            characters), token (16 bytes, the seat's; zero for a watcher)
//  3 PEER    server -> players: the other seat joined, left or came back
//            seat (the one it is about), event (1 joined, 2 left, 3 back)
//  4 PING    player -> other player (relayed): seat, sent_us (the sender's
//            own clock)
//  5 PONG    the answer to a PING, sent back at once: seat (the answerer's),
//            ping_us (the PING's sent_us), reply_us (the answerer's game clock)
//  6 START   host -> guest and watchers, once, before the first frame
//            seat (1), build (text), options (list of texts: the rule
//            options in force), files (list of name text + bytes text; at
//            most kMostStartFiles, each at most kLargestStartFile bytes),
//            lead_ms, origin_us (the host's clock when the game begins)
//  7 INPUT   player -> everyone: a frame's keys from one seat
//            seat, step, slot_ms (when the sender's game reads the frame's
//            keys, on the shared clock), flags (bit 0: the sender's window is
//            closing, the game ends at this step), keys (list of: character
//            byte, scan code byte, at_ms varint = slot_ms minus the press time),
//            picture (4 bytes, low first: hash of the picture shown before the
//            step and of the count of key reads), ack (the last step received
//            from the other seat)
//  8 WAIT    player -> everyone: one seat's part in a wait for a key
//            seat, step, flags (bit 0 closing as in INPUT, bit 1 a key
//            follows), [character byte, scan code byte], at_ms (the press time,
//            or for no key the time the other seat's key was seen)
//  9 FILE    player -> everyone: the game opened a file
//            seat, name (text), checksum (8 bytes, low first: FNV-1a 64)
// 10 DESYNC  player -> everyone: the two games differ
//            seat, step, frame, picture (4 bytes: the sender's own hash)
// 11 BYE     anyone -> anyone: the end of a connection or of a game
//            seat (0 from the server), reason (1 closed, 2 left, 3 refused,
//            4 broken, 5 desync, 6 timeout), words (text, for people)
//
// The server relays what a player sends, unchanged, to the other player;
// START, INPUT, WAIT, FILE, DESYNC and BYE also to watchers and the room's
// log; PING and PONG to the other player only. A message whose seat is not
// the sender's is refused, and so is an INPUT or WAIT whose step is not one
// more than the same seat's last (INPUT and WAIT share one numbering from 1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/pc_keys.hpp"

namespace quendrafel::net {

inline constexpr std::uint32_t kProtocolVersion = 1;

enum class MessageType : std::uint8_t {
    Hello = 1,
    Room = 2,
    Peer = 3,
    Ping = 4,
    Pong = 5,
    Start = 6,
    Input = 7,
    Wait = 8,
    File = 9,
    Desync = 10,
    Bye = 11,
};

// Seats: the host plays player 1, the guest player 2; watchers have none.
inline constexpr std::uint8_t kWatcherSeat = 0;
inline constexpr std::uint8_t kHostSeat = 1;
inline constexpr std::uint8_t kGuestSeat = 2;

// The bounds a decoder holds every message to.
inline constexpr std::size_t kLargestMessage = 1024;  // every type but START
inline constexpr std::size_t kLargestStartMessage = 256 * 1024;
inline constexpr std::size_t kMostStartFiles = 120;  // 110 levels, LEV.INI, five sprites
inline constexpr std::size_t kLargestStartFile = 16 * 1024;
inline constexpr std::size_t kLongestText = 200;  // build, code, option, name, words
inline constexpr std::size_t kMostKeys = 64;      // the game's key queue holds no more

std::size_t maxMessageBytes(MessageType type);

using Token = std::array<std::uint8_t, 16>;

enum class Role : std::uint8_t { Host = 1, Join = 2, Watch = 3 };

struct Hello {
    std::uint32_t protocol = kProtocolVersion;
    std::string build;
    Role role = Role::Host;
    std::string code;
    Token token{};
    bool operator==(const Hello&) const = default;
};

struct Room {
    std::uint8_t seat = kWatcherSeat;
    std::string code;
    Token token{};
    bool operator==(const Room&) const = default;
};

enum class PeerEvent : std::uint8_t { Joined = 1, Left = 2, Back = 3 };

struct Peer {
    std::uint8_t seat = kWatcherSeat;
    PeerEvent event = PeerEvent::Joined;
    bool operator==(const Peer&) const = default;
};

struct Ping {
    std::uint8_t seat = kWatcherSeat;
    std::uint64_t sent_us = 0;
    bool operator==(const Ping&) const = default;
};

struct Pong {
    std::uint8_t seat = kWatcherSeat;
    std::uint64_t ping_us = 0;
    std::uint64_t reply_us = 0;
    bool operator==(const Pong&) const = default;
};

struct StartFile {
    std::string name;
    std::string bytes;
    bool operator==(const StartFile&) const = default;
};

struct Start {
    std::uint8_t seat = kHostSeat;
    std::string build;
    std::vector<std::string> options;
    std::vector<StartFile> files;
    std::uint32_t lead_ms = 0;
    std::uint64_t origin_us = 0;
    bool operator==(const Start&) const = default;
};

// A key and when it was pressed, in milliseconds on the shared clock.
struct TimedKey {
    KeyPress key;
    std::uint32_t at_ms = 0;
    bool operator==(const TimedKey& other) const {
        return key.character == other.key.character && key.scanCode == other.key.scanCode && at_ms == other.at_ms;
    }
};

struct Input {
    std::uint8_t seat = kWatcherSeat;
    std::uint32_t step = 0;
    std::uint32_t slot_ms = 0;
    bool closing = false;
    std::vector<TimedKey> keys;  // at_ms absolute here; the wire holds slot_ms - at_ms
    std::uint32_t picture = 0;
    std::uint32_t ack = 0;
    bool operator==(const Input&) const = default;
};

struct Wait {
    std::uint8_t seat = kWatcherSeat;
    std::uint32_t step = 0;
    bool closing = false;
    std::optional<KeyPress> key;
    std::uint32_t at_ms = 0;
    bool operator==(const Wait& other) const {
        return seat == other.seat && step == other.step && closing == other.closing && at_ms == other.at_ms &&
               key.has_value() == other.key.has_value() &&
               (!key || (key->character == other.key->character && key->scanCode == other.key->scanCode));
    }
};

struct FileSeen {
    std::uint8_t seat = kWatcherSeat;
    std::string name;
    std::uint64_t checksum = 0;
    bool operator==(const FileSeen&) const = default;
};

struct Desync {
    std::uint8_t seat = kWatcherSeat;
    std::uint32_t step = 0;
    std::uint32_t frame = 0;
    std::uint32_t picture = 0;
    bool operator==(const Desync&) const = default;
};

enum class ByeReason : std::uint8_t { Closed = 1, Left = 2, Refused = 3, Broken = 4, Desync = 5, Timeout = 6 };

struct Bye {
    std::uint8_t seat = kWatcherSeat;
    ByeReason reason = ByeReason::Left;
    std::string words;
    bool operator==(const Bye&) const = default;
};

using Message = std::variant<Hello, Room, Peer, Ping, Pong, Start, Input, Wait, FileSeen, Desync, Bye>;

MessageType typeOf(const Message& message);

// The frame's bytes. A message beyond the bounds is encoded all the same;
// the receiving side refuses it.
std::string encode(const Message& message);

struct Decoded {
    std::optional<Message> message;
    std::string error;  // what is wrong, when message is empty
};
Decoded decode(std::string_view bytes);

// Cheap looks at a frame for a relay: its type and the seat it claims
// (std::nullopt when the type has no seat or the bytes are too short).
std::optional<MessageType> peekType(std::string_view bytes);
std::optional<std::uint8_t> peekSeat(std::string_view bytes);
// The step of an INPUT or WAIT.
std::optional<std::uint32_t> peekStep(std::string_view bytes);

}  // namespace quendrafel::net
