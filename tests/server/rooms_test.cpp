// The rooms' clocks without a network: the times that end a room, with the
// server's defaults.
#include "server/rooms.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "net/codec.hpp"

namespace quendrafel::testing {
namespace {

// A connection that keeps what it is sent.
struct Kept : server::Connection {
    // The frame is dereferenced unchecked, so send needs a real one; close below also takes an
    // empty one and then records only the flag.
    void send(server::Frame frame) override { frames.push_back(*frame); }
    void close(server::Frame last) override {
        if (last) {
            frames.push_back(*last);
        }
        closed = true;
    }
    // Needs at least one kept frame that decodes, since neither the vector nor the decoded message
    // is checked.
    net::Message last() const { return *net::decode(frames.back()).message; }
    std::vector<std::string> frames;
    bool closed = false;
};

std::string hello(net::Role role, std::string code = "") {
    net::Hello message;
    message.build = "test";
    message.role = role;
    message.code = std::move(code);
    return net::encode(message);
}

std::string input(std::uint8_t seat, std::uint32_t step) {
    net::Input message;
    message.seat = seat;
    message.step = step;
    return net::encode(message);
}

// Both players enter at time 0. The host's answer must come first, because it carries the code the
// guest joins with; std::get throws if that answer is anything but a Room.
struct TwoPlayers {
    explicit TwoPlayers(server::RoomLimits limits = {}) : rooms(limits) {
        rooms.received(host, hello(net::Role::Host), 0);
        code = std::get<net::Room>(host.last()).code;
        rooms.received(guest, hello(net::Role::Join, code), 0);
    }
    server::Rooms rooms;
    Kept host;
    Kept guest;
    std::string code;
};

TEST(Rooms, ByDefaultAPlayerGoneForThirtySecondsEndsTheRoom) {
    TwoPlayers room;
    room.rooms.received(room.guest, input(2, 1), 1000);
    room.rooms.closed(room.guest, 2000);
    EXPECT_EQ(std::get<net::Peer>(room.host.last()), (net::Peer{.seat = 2, .event = net::PeerEvent::Left}));
    // The absence counts from the close at 2000 ms, not from the last input at 1000: the room
    // stands at 31'999 and ends at 32'000.
    room.rooms.expire(2000 + 29'999);
    EXPECT_FALSE(room.host.closed);
    EXPECT_EQ(room.rooms.roomCount(), 1u);
    room.rooms.expire(2000 + 30'000);
    EXPECT_TRUE(room.host.closed);
    const auto bye = std::get<net::Bye>(room.host.last());
    EXPECT_EQ(bye.reason, net::ByeReason::Timeout);
    EXPECT_EQ(bye.words, "player 2 has been gone for 30 s");
    EXPECT_EQ(room.rooms.roomCount(), 0u);
}

TEST(Rooms, ByDefaultARoomWithNothingSentForFifteenMinutesEnds) {
    TwoPlayers room;
    // The ping restarts the idle clock at 60'000 ms. With a limit of 900'000, the room still
    // stands at 959'999 and ends at 960'000.
    room.rooms.received(room.host, net::encode(net::Ping{.seat = 1, .sent_us = 1}), 60'000);
    room.rooms.expire(60'000 + 15 * 60'000 - 1);
    EXPECT_EQ(room.rooms.roomCount(), 1u);
    room.rooms.expire(60'000 + 15 * 60'000);
    EXPECT_EQ(room.rooms.roomCount(), 0u);
    EXPECT_TRUE(room.host.closed);
    EXPECT_TRUE(room.guest.closed);
    EXPECT_EQ(std::get<net::Bye>(room.guest.last()).words, "nothing happened in the room for 900 s");
}

TEST(Rooms, AGameOverEndsTheRoomOnceBothHaveGone) {
    TwoPlayers room;
    room.rooms.received(room.host, net::encode(net::Bye{.seat = 1, .reason = net::ByeReason::Closed, .words = ""}), 10);
    EXPECT_EQ(std::get<net::Bye>(room.guest.last()).seat, 1);
    // One connection closing leaves the room counted; the second removes it at once, without a
    // call to expire.
    room.rooms.closed(room.host, 20);
    EXPECT_EQ(room.rooms.roomCount(), 1u);
    room.rooms.closed(room.guest, 30);
    EXPECT_EQ(room.rooms.roomCount(), 0u);
}

TEST(Rooms, TheLogIsBounded) {
    server::RoomLimits limits;
    limits.mostLogBytes = 1000;
    TwoPlayers room(limits);
    std::uint32_t step = 0;
    // The cap keeps the loop finite should the log never fill. Running into it leaves step at
    // 1000, which the EXPECT_LT below then reports.
    while (!room.host.closed && step < 1000) {
        ++step;
        room.rooms.received(room.host, input(1, step), step * 110);
    }
    EXPECT_TRUE(room.guest.closed);
    EXPECT_LT(step, 1000u);
    EXPECT_EQ(std::get<net::Bye>(room.guest.last()).words, "the room's log is full");
}

}  // namespace
}  // namespace quendrafel::testing
