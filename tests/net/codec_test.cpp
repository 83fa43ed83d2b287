/*
 * Checks the bytes that carry the online game's messages: encode writes a message, decode gives
 * back either the message or an error text, and the peek functions read type, seat and step
 * straight from the bytes. One list of sample messages feeds both the round trip and the test that
 * cuts each of them at every length. The range tests change single bytes of encoded messages or
 * spell the bytes out by hand, so they depend on the order and width of the fields. A change to
 * the format has to be carried into those positions and literals.
 */
#include "net/codec.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrafel::net {
namespace {

// Each byte differs from the one before it, so a token that is shifted, reordered or cut does not
// compare equal.
Token someToken() {
    Token token{};
    for (std::size_t i = 0; i < token.size(); ++i) {
        token[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    return token;
}

// One of each, with fields at awkward values: zero, varint boundaries, the
// top of their range.
std::vector<Message> oneOfEach() {
    Start start;
    start.build = "0.1";
    start.options = {"both-players"};
    // Covers a text with line ends, a block of bytes that are no text, and an empty file, which
    // must come back as present but empty.
    start.files = {{"LEV.INI", "L1\r\n"}, {"L1", std::string(540, '\x02')}, {"OBJ.SPR", ""}};
    // 127 is the largest number a single varint byte holds; the step of 128 below is the first to
    // need two. The origin, 1 << 40, does not fit in 32 bits.
    start.lead_ms = 127;
    start.origin_us = 1ULL << 40;
    Input input;
    input.seat = kGuestSeat;
    input.step = 128;
    input.slot_ms = 4000000;
    // A key travels as its distance before the slot, so these cover 0 ms, 110 ms and the full
    // 4000000 ms.
    input.keys = {{scanKey(kScanLeft), 4000000}, {characterKey('p'), 3999890}, {kEscapeKey, 0}};
    input.picture = 0xDEADBEEF;
    input.ack = 127;
    Input closing;
    closing.seat = kHostSeat;
    closing.step = UINT32_MAX;
    closing.closing = true;
    return {
        Hello{kProtocolVersion, "0.1", Role::Join, "K7Q2MX", someToken()},
        Hello{kProtocolVersion, "", Role::Host, "", Token{}},
        Room{kGuestSeat, "K7Q2MXAB", someToken()},
        Peer{kHostSeat, PeerEvent::Back},
        Ping{kHostSeat, UINT64_MAX},
        Pong{kGuestSeat, 1, 0},
        start,
        input,
        closing,
        Wait{kHostSeat, 7, false, characterKey('x'), 65000},
        Wait{kGuestSeat, 8, true, std::nullopt, 0},
        FileSeen{kHostSeat, "STEIN.SPR", 0x0123456789ABCDEFULL},
        Desync{kGuestSeat, 300, 280, 0x80000000},
        Bye{kWatcherSeat, ByeReason::Refused, "the room is full"},
    };
}

TEST(Codec, EveryMessageComesBackAsItWent) {
    for (const Message& message : oneOfEach()) {
        const std::string bytes = encode(message);
        const Decoded decoded = decode(bytes);
        // An ASSERT, because the next line dereferences the message.
        ASSERT_TRUE(decoded.message) << "type " << int(typeOf(message)) << ": " << decoded.error;
        EXPECT_EQ(*decoded.message, message) << "type " << int(typeOf(message));
        EXPECT_EQ(peekType(bytes), typeOf(message));
    }
}

TEST(Codec, AnyMessageCutShortOrLengthenedIsRefused) {
    for (const Message& message : oneOfEach()) {
        const std::string bytes = encode(message);
        // Stops one short of the full size, so each proper prefix is tried, the empty one
        // included. None may pass for a shorter message of the same type.
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            EXPECT_FALSE(decode(bytes.substr(0, size)).message)
                << "type " << int(typeOf(message)) << " cut to " << size;
        }
        EXPECT_EQ(decode(bytes + '\0').error, "bytes after the last field");
    }
}

TEST(Codec, AFrameOfKeysIsSmall) {
    Input input;
    input.seat = kHostSeat;
    input.step = 20000;
    input.slot_ms = 3600000;  // an hour into the game
    // Step 20000 takes three varint bytes and the slot four, so an hour into the game the numbers
    // are already long.
    input.ack = 19999;
    // Nine a second with the WebSocket's 6 to 14 bytes stay far below 1 KB/s.
    EXPECT_LE(encode(input).size(), 18U);
    input.keys = {{scanKey(kScanUp), 3599950}};
    // One key may add three bytes: character, scan code and its age, here 50 ms. Nine such frames
    // with 14 bytes of framing are 9 * 35 = 315 bytes a second.
    EXPECT_LE(encode(input).size(), 21U);
}

TEST(Codec, FieldsOutOfRangeAreRefused) {
    const std::string ping = encode(Ping{kHostSeat, 5});
    struct Case {
        std::string bytes;
        const char* error;
    };
    std::string bad_seat = ping;
    bad_seat[1] = 3;
    std::string watcher_ping = ping;
    // Seat 0 is valid in other messages, BYE among them, but a ping may not carry it.
    watcher_ping[1] = 0;
    std::string bad_role = encode(Hello{kProtocolVersion, "", Role::Watch, "ABCDEF", Token{}});
    // Position 3 holds only while the protocol number takes one byte.
    bad_role[3] = 4;  // type, protocol, empty build, role
    std::string input_flags = encode(Input{kHostSeat, 1, 10, false, {}, 0, 0});
    input_flags[4] = 2;  // type, seat, step, slot, flags
    std::string key_before_clock = encode(Input{kHostSeat, 1, 10, false, {{characterKey('c'), 10}}, 0, 0});
    // The age was 0, as key and slot are both at 10; 11 would put the key at -1 ms.
    key_before_clock[8] = 11;  // ... count, character, scan code, 11 ms before a slot at 10
    // Literals with a zero byte give their length, or they would end there. Nine 0xFF bytes fill
    // 63 bits, so the tenth may add only one more, and 2 is too much. 0x10 in the fifth byte is 16
    // << 28, which is 2^32, one past the largest step. C9 01 reads as 73 + 128 = 201, refused by
    // the text limit before the missing bytes matter, while 5 is allowed and so ends as cut short.
    // 0x41 is 65 keys with all their bytes supplied, so the count alone is at fault.
    const std::vector<Case> cases{
        {"", "an empty message"},
        {std::string(1, '\x00'), "an unknown message type"},
        {std::string(1, '\x0C'), "an unknown message type"},
        {bad_seat, "no such seat"},
        {watcher_ping, "no such seat"},
        {bad_role, "an unknown kind"},
        {input_flags, "unknown flags"},
        {key_before_clock, "a key before the clock began"},
        // A varint of eleven bytes, and one whose tenth byte overflows 64 bits.
        {std::string("\x04\x01") + std::string(10, '\xFF') + '\x01', "a number too long"},
        {std::string("\x04\x01") + std::string(9, '\xFF') + '\x02', "a number too long"},
        // A step beyond 32 bits.
        {std::string("\x07\x01\x80\x80\x80\x80\x10", 7), "a number out of range"},
        // A text said to be longer than the message.
        {std::string("\x0B\x00\x01\xC9\x01", 5) + "abc", "a text too long"},
        {std::string("\x0B\x00\x01\x05", 4) + "abc", "cut short"},
        // More keys than the queue holds, and a count the bytes cannot carry.
        {std::string("\x07\x01\x01\x01\x00\x41", 6) + std::string(65 * 3, 'a'), "a list too long"},
        {std::string("\x07\x01\x01\x01\x00\x05", 6) + "abc", "a list too long"},
    };
    for (const Case& c : cases) {
        const Decoded decoded = decode(c.bytes);
        EXPECT_FALSE(decoded.message);
        EXPECT_EQ(decoded.error, c.error) << "for " << testing::PrintToString(c.bytes);
    }
}

TEST(Codec, MessagesOverTheirBoundAreRefused) {
    // encode does not enforce the bounds; decode does, which is what lets these tests build
    // oversized messages.
    Bye long_words{kHostSeat, ByeReason::Left, std::string(kLongestText + 1, 'w')};
    EXPECT_EQ(decode(encode(long_words)).error, "a text too long");

    Start start;
    start.build = "0.1";
    for (std::size_t i = 0; i < kMostStartFiles; ++i) {
        start.files.push_back({"L" + std::to_string(i), std::string(540, '\x01')});
    }
    EXPECT_TRUE(decode(encode(start)).message) << "the largest campaign fits";
    start.files.push_back({"ONE.MORE", ""});
    EXPECT_EQ(decode(encode(start)).error, "a list too long");
    // Back to the allowed count, so that the next check breaks the size of one file and nothing
    // else.
    start.files.pop_back();
    start.files[0].bytes.assign(kLargestStartFile + 1, 'x');
    EXPECT_EQ(decode(encode(start)).error, "a text too long");
    // Each file is just within its own limit; only the sum is too large.
    start.files.assign(20, {"BIG", std::string(kLargestStartFile, 'x')});
    EXPECT_EQ(decode(encode(start)).error, "a message too long");

    // Only START may be large.
    std::string padded = encode(Bye{kHostSeat, ByeReason::Left, ""});
    // The zeros would also be bytes after the last field, so this error shows that the size is
    // checked first.
    padded.resize(kLargestMessage + 1, '\0');
    EXPECT_EQ(decode(padded).error, "a message too long");
}

TEST(Codec, ARelaySeesTypeSeatAndStepWithoutDecoding) {
    const std::string input = encode(Input{kGuestSeat, 300, 10, false, {}, 0, 0});
    EXPECT_EQ(peekSeat(input), kGuestSeat);
    EXPECT_EQ(peekStep(input), 300U);
    const std::string wait = encode(Wait{kHostSeat, 9, false, std::nullopt, 1});
    EXPECT_EQ(peekSeat(wait), kHostSeat);
    EXPECT_EQ(peekStep(wait), 9U);
    EXPECT_EQ(peekSeat(encode(Hello{})), std::nullopt);
    EXPECT_EQ(peekStep(encode(Ping{kHostSeat, 1})), std::nullopt);
    // 300 is the two bytes AC 02. Three bytes keep type, seat and AC, whose top bit promises
    // another byte that is not there.
    EXPECT_EQ(peekStep(input.substr(0, 3)), std::nullopt);  // the step cut short
    // The type alone, with no seat after it.
    EXPECT_EQ(peekSeat("\x07"), std::nullopt);
}

}  // namespace
}  // namespace quendrafel::net
