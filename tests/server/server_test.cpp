// quendrafel-server as a process on loopback, its clients speaking the
// messages' codec: rooms and seats, the relay and the log, the bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "net/codec.hpp"
#include "server/rooms.hpp"
#include "storage/scratch_folder.hpp"
#include "tests/server/server_process.hpp"

namespace quendrafel::testing {
namespace {

using namespace std::chrono_literals;

// Starts the server as a separate process for each test and checks, over loopback connections,
// which frames, closes and HTTP answers come back. Small builders make messages with fixed fields,
// so a test can build the same message again and compare it with what arrives. Pair sets up a room
// with both seats and reads the frames of the joining, so that the next frame on either side
// belongs to the test itself. Frames are taken in the order of their arrival: one left unread
// would be met by the next check in its place.
net::Input input(std::uint8_t seat, std::uint32_t step) {
    net::Input message;
    message.seat = seat;
    message.step = step;
    // Grows with the step, so two steps of a seat differ in more than their number: step 3 has
    // slot 330, step 10 has 1100.
    message.slot_ms = 110 * step;
    message.picture = 7;
    return message;
}

// The seat is free to choose, because one of the forged cases needs a START from seat 2.
net::Start start(std::uint8_t seat, std::vector<net::StartFile> files = {}) {
    net::Start message;
    message.seat = seat;
    message.build = "test";
    message.files = std::move(files);
    return message;
}

// A WAIT takes a step number just as an INPUT does, and the server counts both in one row for a
// seat.
net::Wait wait(std::uint8_t seat, std::uint32_t step, std::optional<KeyPress> key = std::nullopt) {
    net::Wait message;
    message.seat = seat;
    message.step = step;
    message.key = key;
    message.at_ms = 400;
    return message;
}

// For sending a HELLO as an ordinary message, on a connection that already has its room; joining
// goes through RoomClient::hello.
net::Hello hello(net::Role role, std::string code = "") {
    net::Hello message;
    message.build = "test";
    message.role = role;
    message.code = std::move(code);
    return message;
}

// Takes one frame from the client, whatever its type, and waits up to receive's five seconds for
// it. A wrong type or no frame is recorded as a failure without ending the test, and a default M
// is returned so that the caller's comparison can still run.
template <class M>
M expect(RoomClient& client) {
    auto message = client.receive();
    EXPECT_TRUE(message && std::holds_alternative<M>(*message))
        << (message ? "message of type " + std::to_string(static_cast<int>(net::typeOf(*message))) : "nothing");
    return message && std::holds_alternative<M>(*message) ? std::get<M>(*message) : M{};
}

// A host and a guest in one room, past their ROOM and PEER messages.
struct Pair {
    // The host has to go first, since the guest joins with the code from the host's ROOM. If a
    // hello is refused, value() throws and the test ends there.
    explicit Pair(const ServerProcess& server) : host(server.port()), guest(server.port()) {
        hostRoom = host.hello(net::Role::Host).value();
        guestRoom = guest.hello(net::Role::Join, hostRoom.code).value();
        // Each side is told of the other one: the guest hears of seat 1, the host of seat 2. Both
        // frames are read here, or they would turn up in the test's first expect.
        EXPECT_EQ(expect<net::Peer>(guest), (net::Peer{.seat = 1, .event = net::PeerEvent::Joined}));
        EXPECT_EQ(expect<net::Peer>(host), (net::Peer{.seat = 2, .event = net::PeerEvent::Joined}));
    }
    RoomClient host;
    RoomClient guest;
    net::Room hostRoom;
    net::Room guestRoom;
};

// The server closes `client` with a BYE of `reason` whose words hold `words`.
void expectRefused(RoomClient& client, net::ByeReason reason, const std::string& words) {
    // Reads everything up to the close, so frames that were relayed before the BYE do no harm.
    const auto ending = client.untilClosed();
    EXPECT_TRUE(ending.closed);
    const auto bye = byeOf(ending.messages);
    // Guards the dereferences below. ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(bye) << "no BYE before the close";
    // A BYE from the server itself carries the watcher's seat, not that of the player it refuses.
    EXPECT_EQ(bye->seat, net::kWatcherSeat);
    EXPECT_EQ(bye->reason, reason) << bye->words;
    EXPECT_NE(bye->words.find(words), std::string::npos) << bye->words;
}

// Forty hosts stay connected in the vector, so forty rooms are open at once when their codes and
// tokens are compared.
TEST(Server, HostsGetUnguessableCodesAndGuestsTheSecondSeat) {
    ServerProcess server;
    std::set<std::string> codes;
    std::set<net::Token> tokens;
    std::vector<std::unique_ptr<RoomClient>> hosts;
    for (int i = 0; i < 40; ++i) {
        hosts.push_back(std::make_unique<RoomClient>(server.port()));
        const auto room = hosts.back()->hello(net::Role::Host).value();
        EXPECT_EQ(room.seat, net::kHostSeat);
        EXPECT_GE(room.code.size(), 6u);
        EXPECT_LE(room.code.size(), 8u);
        EXPECT_EQ(room.code.find_first_not_of(server::kCodeAlphabet), std::string::npos) << room.code;
        codes.insert(room.code);
        tokens.insert(room.token);
    }
    // A set keeps equal values once, so a single repeated code among the forty rooms would leave
    // 39.
    EXPECT_EQ(codes.size(), 40u);
    EXPECT_EQ(tokens.size(), 40u);
    EXPECT_EQ(tokens.count(net::Token{}), 0u);
    // 32 signs in 7 places: 35 bits a code.
    EXPECT_EQ(server::kCodeAlphabet.size(), 32u);
    EXPECT_GE(server::kCodeLength, 6u);

    // A code as a person types it, in small letters.
    RoomClient guest(server.port());
    std::string typed = *codes.begin();
    for (char& c : typed) {
        // tolower is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast to unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto room = guest.hello(net::Role::Join, typed).value();
    EXPECT_EQ(room.seat, net::kGuestSeat);
    // The ROOM names the code as it was given to the host, not as the guest typed it.
    EXPECT_EQ(room.code, *codes.begin());
    // The guest has a token of its own; getting a host's token would let it take that host's seat.
    EXPECT_EQ(tokens.count(room.token), 0u);
}

TEST(Server, RefusesAThirdPlayerAWrongCodeAndAWrongToken) {
    ServerProcess server;
    Pair pair(server);
    RoomClient third(server.port());
    // hello returns nothing when it is refused, and the BYE with the reason is still there for
    // expectRefused to find.
    EXPECT_FALSE(third.hello(net::Role::Join, pair.hostRoom.code));
    expectRefused(third, net::ByeReason::Refused, "two players");

    RoomClient lost(server.port());
    // This server has one room, so a code other than its own leads nowhere. The second choice
    // covers the case that the room happens to be called 2222222.
    EXPECT_FALSE(lost.hello(net::Role::Join, pair.hostRoom.code == "2222222" ? "3333333" : "2222222"));
    expectRefused(lost, net::ByeReason::Refused, "no room");

    // Someone who knows the code but not the seat's token takes no seat.
    for (const auto role : {net::Role::Host, net::Role::Join}) {
        RoomClient forger(server.port());
        net::Token guessed = pair.guestRoom.token;
        // Flipping the lowest bit is sure to change the byte, whatever it was: 0x40 becomes 0x41
        // and 0x41 becomes 0x40. The token is then one bit away from the guest's real one.
        guessed[15] ^= 1;
        EXPECT_FALSE(forger.hello(role, pair.hostRoom.code, guessed));
        expectRefused(forger, net::ByeReason::Refused, "token");
    }
    // The players are still there and still relayed.
    ASSERT_TRUE(pair.host.send(input(1, 1)));
    EXPECT_EQ(expect<net::Input>(pair.guest), input(1, 1));
}

TEST(Server, RelaysEachMessageUnchangedToTheOtherSeatOnly) {
    ServerProcess server;
    Pair pair(server);
    // The messages in this test have their fields filled in, so that one dropped or rewritten on
    // the way would break the comparison.
    net::Start first = start(1, {{"LEV.INI", "1\nA.LEV\n"}});
    first.options = {"both-players"};
    first.lead_ms = 60;
    first.origin_us = 123;
    ASSERT_TRUE(pair.host.send(first));
    EXPECT_EQ(expect<net::Start>(pair.guest), first);
    const net::Ping ping{.seat = 2, .sent_us = 99};
    ASSERT_TRUE(pair.guest.send(ping));
    EXPECT_EQ(expect<net::Ping>(pair.host), ping);
    const net::Pong pong{.seat = 1, .ping_us = 99, .reply_us = 5};
    ASSERT_TRUE(pair.host.send(pong));
    EXPECT_EQ(expect<net::Pong>(pair.guest), pong);
    net::Input keys = input(2, 1);
    keys.keys = {{KeyPress{'a', 30}, 100}, {KeyPress{'d', 32}, 105}};
    ASSERT_TRUE(pair.guest.send(keys));
    EXPECT_EQ(expect<net::Input>(pair.host), keys);
    // The host has sent no INPUT yet, so its WAIT is its first step and must be number 1.
    const net::Wait space = wait(1, 1, KeyPress{' ', 57});
    ASSERT_TRUE(pair.host.send(space));
    EXPECT_EQ(expect<net::Wait>(pair.guest), space);
    // Nothing comes back to the sender.
    EXPECT_FALSE(pair.host.receiveBytes(200ms));
    // Needs no wait of its own: the 200 ms spent on the host also gave the server time to send
    // something back to the guest.
    EXPECT_FALSE(pair.guest.receiveBytes(0ms));
}

// Each case: a message one seat sends after the room is set up, which the
// server must refuse, ending the room for both seats.
struct ForgedCase {
    // Shown by SCOPED_TRACE with each failure, to tell which case it came from.
    const char* name;
    // Picks the sender: the host in seat 1 when true, the guest in seat 2 when false.
    bool fromHost;
    std::vector<net::Message> before;  // accepted
    net::Message forged;
    // Text that the words of the BYE must contain; an empty one is found in any words, so that
    // case checks the reason and the close.
    const char* words;
};

TEST(Server, RefusesForgedSeatsStepsAndServerMessages) {
    // Steps are counted for each seat from 0, and the next one must be exactly one higher. A first
    // step of 2 is therefore refused as "step 2 after step 0", and after steps 1 and 2 a WAIT with
    // step 1 is refused although its type is new.
    const std::vector<ForgedCase> cases{
        {"another seat's input", false, {}, input(1, 1), "for seat 1 from seat 2"},
        {"the guest's file",
         true,
         {},
         net::FileSeen{.seat = 2, .name = "A.LEV", .checksum = 1},
         "for seat 2 from seat 1"},
        {"a first step of 2", true, {}, input(1, 2), "step 2 after step 0"},
        {"a step twice", false, {input(2, 1)}, input(2, 1), "step 1 after step 1"},
        {"a step back", true, {input(1, 1), input(1, 2)}, wait(1, 1), "step 1 after step 2"},
        {"a start from the guest", false, {}, start(2), ""},
        {"a second start", true, {start(1)}, start(1), "once"},
        {"a second hello", true, {}, hello(net::Role::Host), "HELLO"},
        {"a room from a player", false, {}, net::Room{.seat = 2, .code = "ABCDEFG"}, "ROOM"},
    };
    ServerProcess server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new room for each case, because a refusal ends the room for both seats; the server
        // process stays the same.
        Pair pair(server);
        RoomClient& sender = c.fromHost ? pair.host : pair.guest;
        RoomClient& other = c.fromHost ? pair.guest : pair.host;
        for (const auto& message : c.before) {
            ASSERT_TRUE(sender.send(message));
            // Reading the message on the other side shows that the server has accepted it before
            // the forged one is sent. The encoded bytes are compared, which works alike for all
            // message types.
            EXPECT_EQ(net::encode(*other.receive()), net::encode(message));
        }
        ASSERT_TRUE(sender.send(c.forged));
        const auto ending = sender.untilClosed();
        EXPECT_TRUE(ending.closed);
        const auto bye = byeOf(ending.messages);
        ASSERT_TRUE(bye);
        // Both reasons are allowed here, as the cases break different rules; the words tell them
        // apart.
        EXPECT_TRUE(bye->reason == net::ByeReason::Refused || bye->reason == net::ByeReason::Broken);
        EXPECT_NE(bye->words.find(c.words), std::string::npos) << bye->words;
        // The other seat never sees the forged message: its game ends at
        // once, told which player sent what.
        const auto told = other.untilClosed();
        EXPECT_TRUE(told.closed);
        const auto other_bye = byeOf(told.messages);
        ASSERT_TRUE(other_bye);
        EXPECT_EQ(other_bye->words, bye->words);
        const std::string player = c.fromHost ? "player 1 " : "player 2 ";
        // rfind with position 0 tries the start of the text alone, so this asks whether the words
        // begin with the player and the phrase, as in "player 2 sent what the server refuses: "
        // for a case sent by the guest.
        EXPECT_EQ(other_bye->words.rfind(player + "sent what the server refuses: ", 0), 0U) << other_bye->words;
    }
}

// Each block has its own Pair on one server, so the later blocks also show that the server goes on
// after closing a connection.
TEST(Server, ClosesConnectionsThatSendTooMuchOrTooFast) {
    ServerProcess server;
    {
        // Larger than the largest frame the server reads.
        Pair pair(server);
        // One byte over the limit. The result of the send is not checked, since the server may
        // close while the frame is still being written.
        pair.host.sendBytes(std::string(net::kLargestStartMessage + 1, '\x06'));
        EXPECT_TRUE(pair.host.untilClosed().closed);
        // The guest is told that seat 1 left, as when a connection is lost; here the room does not
        // end for it at once.
        EXPECT_EQ(expect<net::Peer>(pair.guest), (net::Peer{.seat = 1, .event = net::PeerEvent::Left}));
    }
    {
        // An INPUT larger than an INPUT may be.
        Pair pair(server);
        net::Input big = input(1, 1);
        big.keys.assign(net::kMostKeys, net::TimedKey{KeyPress{'a', 30}, 1});
        std::string bytes = net::encode(big);
        // Adding kLargestMessage bytes to an encoding that already has some takes the frame past
        // that size, however long the encoding was.
        bytes.append(net::kLargestMessage, '\0');
        pair.host.sendBytes(bytes);
        expectRefused(pair.host, net::ByeReason::Broken, "broken message");
    }
    {
        // Text instead of binary frames.
        Pair pair(server);
        // The same bytes would be accepted as a binary frame, so the kind of frame is the one
        // thing wrong.
        pair.host.sendBytes(net::encode(input(1, 1)), false);
        expectRefused(pair.host, net::ByeReason::Refused, "binary");
    }
    {
        // A game's pace for three seconds: 9 frames and 2 pings a second.
        Pair pair(server);
        std::uint32_t step = 0;
        for (int tick = 0; tick < 33; ++tick) {
            ASSERT_TRUE(pair.host.send(input(1, ++step)));
            // True at ticks 0, 4, 8 and so on to 32, which makes 9 pings beside the 33 inputs.
            if (tick % 4 == 0) {
                ASSERT_TRUE(pair.host.send(net::Ping{.seat = 1, .sent_us = 1}));
            }
            std::this_thread::sleep_for(90ms);
        }
        EXPECT_FALSE(pair.host.closed());
        int got = 0;
        // Ends when no frame has come for 500 ms. The guest has read nothing up to here, so this
        // counts all that was relayed: 33 + 9 = 42.
        while (pair.guest.receiveBytes(500ms)) {
            ++got;
        }
        EXPECT_EQ(got, 33 + 9);
        // Then a flood: far more than a game sends, at once.
        bool refused = false;
        for (int i = 0; i < 1000 && !refused; ++i) {
            // The close can show in two ways, as a send that fails or as a connection already
            // marked closed; either one stops the flood before its 1000 messages are used up.
            refused = !pair.host.send(net::Ping{.seat = 1, .sent_us = 1}) || pair.host.closed();
        }
        expectRefused(pair.host, net::ByeReason::Refused, "too many messages");
    }
}

TEST(Server, AWatcherReplaysTheLogThenFollowsLive) {
    ServerProcess server;
    Pair pair(server);
    // The frames the log should hold, as bytes and in the order the server took them.
    std::vector<std::string> sent;
    // Waits until the other seat has the message before the next one is sent. Frames sent at once
    // on two connections could reach the server in either order, and then the order of the log
    // could not be foretold.
    const auto relay = [&](RoomClient& from, RoomClient& to, const net::Message& message) {
        ASSERT_TRUE(from.send(message));
        EXPECT_EQ(*to.receiveBytes(), net::encode(message));
    };
    const net::Message first = start(1, {{"LEV.INI", "1\r\nA.LEV\r\n"}});
    relay(pair.host, pair.guest, first);
    sent.push_back(net::encode(first));
    for (std::uint32_t step = 1; step <= 5; ++step) {
        relay(pair.host, pair.guest, input(1, step));
        relay(pair.guest, pair.host, input(2, step));
        relay(pair.guest, pair.host, net::Ping{.seat = 2, .sent_us = step});  // not logged
        sent.push_back(net::encode(input(1, step)));
        sent.push_back(net::encode(input(2, step)));
    }
    relay(pair.guest, pair.host, net::FileSeen{.seat = 2, .name = "A.LEV", .checksum = 42});
    sent.push_back(net::encode(net::FileSeen{.seat = 2, .name = "A.LEV", .checksum = 42}));

    RoomClient watcher(server.port());
    const auto room = watcher.hello(net::Role::Watch, pair.hostRoom.code).value();
    EXPECT_EQ(room.seat, net::kWatcherSeat);
    EXPECT_EQ(room.token, net::Token{});
    // Twelve frames: the START, two inputs for each of the five steps, and the FILE SEEN. A logged
    // ping would come up between them and fail the comparison.
    for (const auto& frame : sent) {
        EXPECT_EQ(watcher.receiveBytes(), frame);
    }
    // Live: what either player sends next, in order.
    relay(pair.host, pair.guest, input(1, 6));
    EXPECT_EQ(watcher.receiveBytes(), net::encode(input(1, 6)));
    relay(pair.guest, pair.host, net::Ping{.seat = 2, .sent_us = 7});
    relay(pair.guest, pair.host, input(2, 6));
    // The guest sent a ping just before this input, so finding the input next shows that pings are
    // kept from watchers in live play too.
    EXPECT_EQ(watcher.receiveBytes(), net::encode(input(2, 6)));
    // Watchers only watch.
    ASSERT_TRUE(watcher.send(input(1, 7)));
    expectRefused(watcher, net::ByeReason::Refused, "watcher");
    relay(pair.host, pair.guest, input(1, 7));
}

TEST(Server, ADroppedPlayerCatchesUpFromTheLog) {
    ServerProcess server;
    auto pair = std::make_unique<Pair>(server);
    RoomClient& host = pair->host;
    const net::Message first = start(1);
    ASSERT_TRUE(host.send(first));
    // Reading each frame on the other side makes sure that the server has it before the guest
    // leaves.
    ASSERT_TRUE(pair->guest.receive());
    ASSERT_TRUE(pair->guest.send(input(2, 1)));
    ASSERT_TRUE(host.receive());
    pair->guest.leave();
    // Must be read before the guest returns, so that the host's next frame is the one about its
    // coming back.
    EXPECT_EQ(expect<net::Peer>(host), (net::Peer{.seat = 2, .event = net::PeerEvent::Left}));
    // The host plays on into the stall; its frames wait in the log.
    ASSERT_TRUE(host.send(input(1, 1)));
    ASSERT_TRUE(host.send(input(1, 2)));
    std::this_thread::sleep_for(100ms);  // for the server to log them

    RoomClient back(server.port());
    const auto room = back.hello(net::Role::Join, pair->hostRoom.code, pair->guestRoom.token).value();
    // The token brings back the same seat, code and token as before, not a new place in the room.
    EXPECT_EQ(room, pair->guestRoom);
    // The replay holds both seats' frames in the order the server took them, the returning guest's
    // own input included. That is how a game started afresh gets back to where it was.
    for (const auto& message :
         {first, net::Message{input(2, 1)}, net::Message{input(1, 1)}, net::Message{input(1, 2)}}) {
        EXPECT_EQ(back.receiveBytes(), net::encode(message));
    }
    EXPECT_EQ(expect<net::Peer>(back), (net::Peer{.seat = 1, .event = net::PeerEvent::Joined}));
    // The host hears Back rather than Joined, while the guest, after its replay, is told that seat
    // 1 is there.
    EXPECT_EQ(expect<net::Peer>(host), (net::Peer{.seat = 2, .event = net::PeerEvent::Back}));
    // Its steps go on from the last one the server has.
    ASSERT_TRUE(back.send(input(2, 2)));
    // Step 2 follows the step 1 sent over the old connection: the count belongs to the seat, not
    // to the connection.
    EXPECT_EQ(expect<net::Input>(host), input(2, 2));

    // A second connection with the token (a reloaded page) takes the seat
    // from the first.
    RoomClient reloaded(server.port());
    // The first connection is still open here; the valid token wins over it instead of being
    // refused because the seat is taken.
    EXPECT_TRUE(reloaded.hello(net::Role::Join, pair->hostRoom.code, pair->guestRoom.token));
    expectRefused(back, net::ByeReason::Left, "newer connection");
}

TEST(Server, EndsTheRoomWhenAPlayerStaysAway) {
    // Short times keep the test quick: a lost player is waited for 600 ms, and a connection may be
    // silent for 400 ms.
    ServerProcess server({"--reconnect-ms", "600", "--silence-ms", "400"});
    {
        Pair pair(server);
        pair.guest.leave();
        EXPECT_EQ(expect<net::Peer>(pair.host), (net::Peer{.seat = 2, .event = net::PeerEvent::Left}));
        // Taken when the host reads the news, a little after the server began to wait. The check
        // below therefore asks for 500 ms and not the full 600.
        const auto left = std::chrono::steady_clock::now();
        const auto ending = pair.host.untilClosed(5s);
        const auto waited = std::chrono::steady_clock::now() - left;
        EXPECT_TRUE(ending.closed);
        const auto bye = byeOf(ending.messages);
        ASSERT_TRUE(bye);
        EXPECT_EQ(bye->reason, net::ByeReason::Timeout);
        // The words count in whole seconds, so the 600 ms of this server read as 1 s.
        EXPECT_EQ(bye->words, "player 2 has been gone for 1 s");
        EXPECT_GE(waited, 500ms);
        // The room is gone: its code leads nowhere.
        RoomClient late(server.port());
        // Code and token are both the right ones, so it is the end of the room that makes this
        // fail.
        EXPECT_FALSE(late.hello(net::Role::Join, pair.hostRoom.code, pair.guestRoom.token));
    }
    {
        // A guest still connected but silent, not even answering pings, is
        // closed after the silence, then waited for as one gone.
        // The guest runs none of its handlers meanwhile; the host does.
        Pair pair(server);
        // Waiting here runs the host's handlers, which keeps its own connection answering while
        // the guest's does nothing. Three seconds leave ample room for the 400 ms of silence.
        const auto peer = pair.host.receive(3s);
        ASSERT_TRUE(peer);
        EXPECT_EQ(std::get<net::Peer>(*peer), (net::Peer{.seat = 2, .event = net::PeerEvent::Left}));
        const auto bye = byeOf(pair.host.untilClosed(5s).messages);
        ASSERT_TRUE(bye);
        EXPECT_EQ(bye->reason, net::ByeReason::Timeout);
    }
    {
        // A host whose guest never came, and who left too.
        RoomClient host(server.port());
        const auto room = host.hello(net::Role::Host).value();
        host.leave();
        // Longer than the 600 ms for coming back, so the empty room has ended before the host
        // tries its code and token again.
        std::this_thread::sleep_for(1s);
        RoomClient back(server.port());
        EXPECT_FALSE(back.hello(net::Role::Host, room.code, room.token));
    }
}

TEST(Server, TheTestDelayHoldsFramesInOrder) {
    ServerProcess server({"--test-delay-ms", "150", "--test-jitter-ms", "100", "--test-seed", "7"});
    Pair pair(server);
    // Taken before the first send, so the time until the first frame arrives includes its whole
    // delay.
    const auto sent = std::chrono::steady_clock::now();
    for (std::uint32_t step = 1; step <= 10; ++step) {
        ASSERT_TRUE(pair.host.send(input(1, step)));
    }
    EXPECT_EQ(expect<net::Input>(pair.guest).step, 1u);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 150ms);
    // With jitter a later frame can be due before an earlier one; the steps must still come out as
    // 2, 3 and on to 10.
    for (std::uint32_t step = 2; step <= 10; ++step) {
        EXPECT_EQ(expect<net::Input>(pair.guest).step, step);
    }
}

TEST(Server, ServesTheSiteFolderAndNothingOutsideIt) {
    const ScratchFolder outside("server-outside");
    const ScratchFolder site("server-site");
    // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the server starts. Binary mode keeps them as given.
    const auto write = [](const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    };
    write(site.path() / "index.html", "<!doctype html>");
    // The length is passed because the bytes begin with a zero: read as a C string, they would end
    // before the first letter.
    write(site.path() / "quendrafel.wasm", std::string("\0asm\1\0\0\0", 8));
    write(site.path() / "editor" / "index.html", "editor");
    write(site.path() / "page.js", "let a;");
    write(outside.path() / "secret.txt", "secret");
    // The link lies inside the site but leads out of it, so a check of the path's text alone would
    // let it through.
    std::filesystem::create_symlink(outside.path() / "secret.txt", site.path() / "link.txt");
    ServerProcess server({"--site", site.path().string()});

    // A null type or body is not compared; the status is checked for each case.
    struct Case {
        const char* target;
        unsigned status;
        const char* type;
        const char* body;
    };
    // The query and the fragment are no part of the file's name, a folder answers with its
    // index.html with or without the slash, and %70 is read as "p". An encoded "..", a link
    // leading out, a zero byte and an escape that is not hexadecimal all end in 404.
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8", "<!doctype html>"},
        {"/index.html?x=1#join=ABC", 200, "text/html; charset=utf-8", "<!doctype html>"},
        {"/page.js", 200, "text/javascript; charset=utf-8", "let a;"},
        {"/quendrafel.wasm", 200, "application/wasm", nullptr},
        {"/editor/", 200, "text/html; charset=utf-8", "editor"},
        {"/editor", 200, "text/html; charset=utf-8", "editor"},
        {"/%70age.js", 200, "text/javascript; charset=utf-8", "let a;"},
        {"/missing.html", 404, nullptr, nullptr},
        {"/%2e%2e/secret.txt", 404, nullptr, nullptr},
        {"/editor/..%2f..%2fsecret.txt", 404, nullptr, nullptr},
        {"/link.txt", 404, nullptr, nullptr},
        {"/page.js%00.html", 404, nullptr, nullptr},
        {"/%zz", 404, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto response = httpGet(server.port(), c.target);
        EXPECT_EQ(response.status, c.status);
        if (c.type != nullptr) {
            EXPECT_EQ(response.type, c.type);
        }
        if (c.body != nullptr) {
            EXPECT_EQ(response.body, c.body);
        }
        // Holds for the 404 answers too. Some targets contain the word themselves, so an error
        // page that repeats the target would fail here as well.
        EXPECT_EQ(response.body.find("secret"), std::string::npos);
    }
    // The real way to the folder beside the site, raw and encoded.
    const std::string beside = outside.path().filename().string() + "/secret.txt";
    // The name of the outside folder is part of these paths, so a server that followed the ".."
    // would reach a file that exists; a 404 cannot come from a wrong name.
    for (const std::string& target : {"/../" + beside, "/%2E%2E/" + beside, "/editor/../../" + beside}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(httpGet(server.port(), target).status, 404u);
    }
    // Without a site, only the rooms.
    ServerProcess rooms;
    EXPECT_EQ(httpGet(rooms.port(), "/").status, 404u);
}

}  // namespace
}  // namespace quendrafel::testing
