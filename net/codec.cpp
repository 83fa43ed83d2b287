/*
 * Turns each message struct into the bytes of one frame and back. encode() writes the type byte,
 * then the write() overload for the variant's content appends the fields to a Writer; decode()
 * checks type and length, then hands the rest to the matching read function through a Reader. Each
 * write() and its read function must take the same fields in the same order, since the bytes carry
 * no field names. A Reader keeps its first fault while the read function runs on to its end, and
 * decode() then drops the half-filled message. The peek functions look at the leading bytes alone.
 */
#include "net/codec.hpp"

#include <type_traits>

namespace quendrafel::net {

namespace {

constexpr std::uint8_t kClosingFlag = 1;
constexpr std::uint8_t kKeyFlag = 2;

class Writer {
public:
    void byte(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    // Seven bits go out at a time, and the top bit of a byte says that more follow. 300 is above
    // 0x7F, so it gives 0xAC (its low seven bits, 0x2C, with 0x80 set) and then 300 >> 7 = 2 as
    // the last byte. A value of 0 still takes one byte.
    void varint(std::uint64_t value) {
        while (value >= 0x80) {
            byte(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        byte(static_cast<std::uint8_t>(value));
    }
    // Shifting makes the order independent of the machine's own: 0x01020304 in 4 bytes goes out as
    // 04 03 02 01. The width must not pass 8, because shifting a 64-bit value by 64 or more is
    // undefined.
    void fixed(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            byte(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    void text(std::string_view value) {
        varint(value.size());
        bytes_.append(value);
    }
    void token(const Token& value) {
        for (const std::uint8_t b : value) {
            byte(b);
        }
    }
    // Moves the bytes out, so a Writer serves one frame and this call comes last.
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Reads fields in order; the first fault sticks and every later read gives 0.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    // The position moves only when a byte is there, so pos_ never passes the end. A fault in a
    // value, such as a bad seat, does not stop later calls from giving real bytes; the whole
    // message is dropped at the end instead.
    std::uint8_t byte() {
        if (pos_ >= bytes_.size()) {
            fail("cut short");
            return 0;
        }
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }
    // AC 02 gives 0x2C | (2 << 7) = 300. A fault from before this call also makes the result 0, so
    // a length or count read after a fault is 0 and no text or list is built from bytes that no
    // longer line up.
    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            if (!error_.empty()) {
                return 0;
            }
            // The tenth byte may carry only the top bit of 64.
            if (shift == 63 && b > 1) {
                break;
            }
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                return value;
            }
        }
        // A tenth byte that asks for an eleventh is at least 0x80, hence above 1, so it ends here
        // too.
        fail("a number too long");
        return 0;
    }
    std::uint32_t varint32() {
        const std::uint64_t value = varint();
        if (value > UINT32_MAX) {
            fail("a number out of range");
            return 0;
        }
        return static_cast<std::uint32_t>(value);
    }
    std::uint64_t fixed(int width) {
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            // Widened before the shift, because a 32-bit int cannot be shifted by the 32 to 56
            // bits that an 8-byte field needs.
            value |= static_cast<std::uint64_t>(byte()) << (8 * i);
        }
        return value;
    }
    std::string text(std::size_t longest) {
        const std::uint64_t size = varint();
        // pos_ is never past the end, so the subtraction cannot wrap; adding a huge size to pos_
        // instead could overflow. Both tests come before the copy, so no memory is taken for a
        // length the frame does not hold.
        if (size > longest || size > bytes_.size() - pos_) {
            fail(size > longest ? "a text too long" : "cut short");
            return {};
        }
        std::string value(bytes_.substr(pos_, static_cast<std::size_t>(size)));
        pos_ += static_cast<std::size_t>(size);
        return value;
    }
    Token token() {
        Token value{};
        for (std::uint8_t& b : value) {
            b = byte();
        }
        return value;
    }
    // Seat 0 passes only where the caller allows it, as for Room and Bye. A bad seat is still
    // returned, and only the recorded fault keeps it from being used.
    std::uint8_t seat(bool watcher_allowed) {
        const std::uint8_t value = byte();
        if (value > kGuestSeat || (!watcher_allowed && value == kWatcherSeat)) {
            fail("no such seat");
        }
        return value;
    }
    // A count of list items, each at least `least_bytes` long.
    std::size_t count(std::size_t most, std::size_t least_bytes) {
        const std::uint64_t value = varint();
        // The test against `most` comes first and keeps the product small. The second test stops a
        // short frame from making the caller resize a list for items that cannot be there: ten
        // keys of at least 3 bytes need 30 bytes left, so with 29 the list is refused.
        if (value > most || value * least_bytes > bytes_.size() - pos_) {
            fail("a list too long");
            return 0;
        }
        return static_cast<std::size_t>(value);
    }
    bool ok() const { return error_.empty(); }
    void fail(const char* what) {
        // Only the first fault is kept, since later ones may merely follow from it.
        if (error_.empty()) {
            error_ = what;
        }
    }
    // The fault, or "" when every field was there and nothing follows.
    std::string finish() {
        if (error_.empty() && pos_ != bytes_.size()) {
            fail("bytes after the last field");
        }
        return error_;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::string error_;
};

// The bounds must be the enum's first and last values with no gap between them, or the cast would
// let through a value that has no name. The value returned on a fault is a filler that goes no
// further than the dropped message.
template <typename Enum>
Enum enumIn(Reader& in, std::uint8_t first, std::uint8_t last) {
    const std::uint8_t value = in.byte();
    if (value < first || value > last) {
        in.fail("an unknown kind");
        return static_cast<Enum>(first);
    }
    return static_cast<Enum>(value);
}

void write(Writer& out, const Hello& m) {
    out.varint(m.protocol);
    out.text(m.build);
    out.byte(static_cast<std::uint8_t>(m.role));
    out.text(m.code);
    out.token(m.token);
}

void write(Writer& out, const Room& m) {
    out.byte(m.seat);
    out.text(m.code);
    out.token(m.token);
}

void write(Writer& out, const Peer& m) {
    out.byte(m.seat);
    out.byte(static_cast<std::uint8_t>(m.event));
}

void write(Writer& out, const Ping& m) {
    out.byte(m.seat);
    out.varint(m.sent_us);
}

void write(Writer& out, const Pong& m) {
    out.byte(m.seat);
    out.varint(m.ping_us);
    out.varint(m.reply_us);
}

void write(Writer& out, const Start& m) {
    out.byte(m.seat);
    out.text(m.build);
    out.varint(m.options.size());
    for (const std::string& option : m.options) {
        out.text(option);
    }
    out.varint(m.files.size());
    for (const StartFile& file : m.files) {
        out.text(file.name);
        out.text(file.bytes);
    }
    out.varint(m.lead_ms);
    out.varint(m.origin_us);
}

void write(Writer& out, const Input& m) {
    out.byte(m.seat);
    out.varint(m.step);
    out.varint(m.slot_ms);
    out.byte(m.closing ? kClosingFlag : 0);
    out.varint(m.keys.size());
    // A key at 4900 for slot 5000 is sent as 100, which takes one byte where 4900 would take two.
    // A key later than its slot would wrap below zero, so it is sent as 0 and comes back with the
    // slot's own time.
    for (const TimedKey& key : m.keys) {
        out.byte(key.key.character);
        out.byte(key.key.scanCode);
        // Keys come before their frame's slot: a small number.
        out.varint(key.at_ms <= m.slot_ms ? m.slot_ms - key.at_ms : 0);
    }
    out.fixed(m.picture, 4);
    out.varint(m.ack);
}

void write(Writer& out, const Wait& m) {
    out.byte(m.seat);
    out.varint(m.step);
    // The two key bytes are in the frame only when kKeyFlag is set, so the reader must see the
    // flags first. Closing without a key gives 1, a key alone gives 2.
    out.byte(static_cast<std::uint8_t>((m.closing ? kClosingFlag : 0) | (m.key ? kKeyFlag : 0)));
    if (m.key) {
        out.byte(m.key->character);
        out.byte(m.key->scanCode);
    }
    out.varint(m.at_ms);
}

void write(Writer& out, const FileSeen& m) {
    out.byte(m.seat);
    out.text(m.name);
    out.fixed(m.checksum, 8);
}

void write(Writer& out, const Desync& m) {
    out.byte(m.seat);
    out.varint(m.step);
    out.varint(m.frame);
    out.fixed(m.picture, 4);
}

void write(Writer& out, const Bye& m) {
    out.byte(m.seat);
    out.byte(static_cast<std::uint8_t>(m.reason));
    out.text(m.words);
}

Hello readHello(Reader& in) {
    Hello m;
    m.protocol = in.varint32();
    m.build = in.text(kLongestText);
    m.role = enumIn<Role>(in, 1, 3);
    m.code = in.text(kLongestText);
    m.token = in.token();
    return m;
}

Room readRoom(Reader& in) {
    Room m;
    m.seat = in.seat(true);
    m.code = in.text(kLongestText);
    m.token = in.token();
    return m;
}

Peer readPeer(Reader& in) {
    Peer m;
    m.seat = in.seat(false);
    m.event = enumIn<PeerEvent>(in, 1, 3);
    return m;
}

Ping readPing(Reader& in) {
    Ping m;
    m.seat = in.seat(false);
    m.sent_us = in.varint();
    return m;
}

Pong readPong(Reader& in) {
    Pong m;
    m.seat = in.seat(false);
    m.ping_us = in.varint();
    m.reply_us = in.varint();
    return m;
}

Start readStart(Reader& in) {
    Start m;
    m.seat = in.seat(false);
    m.build = in.text(kLongestText);
    // An option takes at least its one length byte. The number of options shares the limit set for
    // files.
    m.options.resize(in.count(kMostStartFiles, 1));
    for (std::string& option : m.options) {
        option = in.text(kLongestText);
    }
    // A file takes at least two bytes, one length each for its name and its content, even when
    // both are empty.
    m.files.resize(in.count(kMostStartFiles, 2));
    for (StartFile& file : m.files) {
        file.name = in.text(kLongestText);
        file.bytes = in.text(kLargestStartFile);
    }
    m.lead_ms = in.varint32();
    m.origin_us = in.varint();
    return m;
}

Input readInput(Reader& in) {
    Input m;
    m.seat = in.seat(false);
    m.step = in.varint32();
    m.slot_ms = in.varint32();
    const std::uint8_t flags = in.byte();
    // An unknown bit is refused rather than passed over, so a sender cannot set a flag that this
    // side would silently ignore.
    if ((flags & ~kClosingFlag) != 0) {
        in.fail("unknown flags");
    }
    m.closing = (flags & kClosingFlag) != 0;
    // Three bytes is the least a key takes: character, scan code and a one-byte varint.
    m.keys.resize(in.count(kMostKeys, 3));
    for (TimedKey& key : m.keys) {
        key.key.character = in.byte();
        key.key.scanCode = in.byte();
        const std::uint32_t before = in.varint32();
        if (before > m.slot_ms) {
            in.fail("a key before the clock began");
        }
        // The loop runs on after the fault, so the distance is capped here too: with slot 50 and a
        // distance of 80, plain subtraction would wrap to a huge 32-bit time.
        key.at_ms = m.slot_ms - (before > m.slot_ms ? m.slot_ms : before);
    }
    m.picture = static_cast<std::uint32_t>(in.fixed(4));
    m.ack = in.varint32();
    return m;
}

Wait readWait(Reader& in) {
    Wait m;
    m.seat = in.seat(false);
    m.step = in.varint32();
    const std::uint8_t flags = in.byte();
    if ((flags & ~(kClosingFlag | kKeyFlag)) != 0) {
        in.fail("unknown flags");
    }
    m.closing = (flags & kClosingFlag) != 0;
    if ((flags & kKeyFlag) != 0) {
        KeyPress key;
        key.character = in.byte();
        key.scanCode = in.byte();
        m.key = key;
    }
    m.at_ms = in.varint32();
    return m;
}

FileSeen readFile(Reader& in) {
    FileSeen m;
    m.seat = in.seat(false);
    m.name = in.text(kLongestText);
    m.checksum = in.fixed(8);
    return m;
}

Desync readDesync(Reader& in) {
    Desync m;
    m.seat = in.seat(false);
    m.step = in.varint32();
    m.frame = in.varint32();
    m.picture = static_cast<std::uint32_t>(in.fixed(4));
    return m;
}

Bye readBye(Reader& in) {
    Bye m;
    m.seat = in.seat(true);
    m.reason = enumIn<ByeReason>(in, 1, 6);
    m.words = in.text(kLongestText);
    return m;
}

// Expects a type that peekType() let through; each of those has a case, so the Bye{} at the end is
// only for a value outside the enum. A new message type needs a case here, a branch in typeOf()
// and a place within the range peekType() accepts.
Message readBody(MessageType type, Reader& in) {
    switch (type) {
        case MessageType::Hello:
            return readHello(in);
        case MessageType::Room:
            return readRoom(in);
        case MessageType::Peer:
            return readPeer(in);
        case MessageType::Ping:
            return readPing(in);
        case MessageType::Pong:
            return readPong(in);
        case MessageType::Start:
            return readStart(in);
        case MessageType::Input:
            return readInput(in);
        case MessageType::Wait:
            return readWait(in);
        case MessageType::File:
            return readFile(in);
        case MessageType::Desync:
            return readDesync(in);
        case MessageType::Bye:
            return readBye(in);
    }
    return Bye{};
}

// peekSeat() relies on this: each type named here as having a seat must write it as its first
// field.
bool hasSeat(MessageType type) { return type != MessageType::Hello; }

}  // namespace

std::size_t maxMessageBytes(MessageType type) {
    return type == MessageType::Start ? kLargestStartMessage : kLargestMessage;
}

MessageType typeOf(const Message& message) {
    return std::visit(
        [](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            // The last branch takes whatever type is left, so a type added to Message without a
            // branch of its own would be sent under Bye's number.
            if constexpr (std::is_same_v<M, Hello>) {
                return MessageType::Hello;
            } else if constexpr (std::is_same_v<M, Room>) {
                return MessageType::Room;
            } else if constexpr (std::is_same_v<M, Peer>) {
                return MessageType::Peer;
            } else if constexpr (std::is_same_v<M, Ping>) {
                return MessageType::Ping;
            } else if constexpr (std::is_same_v<M, Pong>) {
                return MessageType::Pong;
            } else if constexpr (std::is_same_v<M, Start>) {
                return MessageType::Start;
            } else if constexpr (std::is_same_v<M, Input>) {
                return MessageType::Input;
            } else if constexpr (std::is_same_v<M, Wait>) {
                return MessageType::Wait;
            } else if constexpr (std::is_same_v<M, FileSeen>) {
                return MessageType::File;
            } else if constexpr (std::is_same_v<M, Desync>) {
                return MessageType::Desync;
            } else {
                return MessageType::Bye;
            }
        },
        message);
}

std::string encode(const Message& message) {
    Writer out;
    out.byte(static_cast<std::uint8_t>(typeOf(message)));
    // The overload is picked at compile time for each alternative, so a type in Message that has
    // no write() does not build.
    std::visit([&](const auto& m) { write(out, m); }, message);
    return out.take();
}

std::optional<MessageType> peekType(std::string_view bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    const auto value = static_cast<std::uint8_t>(bytes[0]);
    // The numbers run without a gap from Hello to Bye, so a range test is enough for the cast to
    // give a named type.
    if (value < static_cast<std::uint8_t>(MessageType::Hello) || value > static_cast<std::uint8_t>(MessageType::Bye)) {
        return std::nullopt;
    }
    return static_cast<MessageType>(value);
}

std::optional<std::uint8_t> peekSeat(std::string_view bytes) {
    const auto type = peekType(bytes);
    if (!type || !hasSeat(*type) || bytes.size() < 2) {
        return std::nullopt;
    }
    // The byte is returned as it stands: a 7 comes back as 7, and only decode() refuses it. A
    // caller must compare it with the seats it expects.
    return static_cast<std::uint8_t>(bytes[1]);
}

std::optional<std::uint32_t> peekStep(std::string_view bytes) {
    const auto type = peekType(bytes);
    if (!type || (*type != MessageType::Input && *type != MessageType::Wait) || bytes.size() < 3) {
        return std::nullopt;
    }
    // Skips the type and seat bytes. The step must stay the first field after the seat in both
    // Input and Wait. Nothing behind the step is checked, so a frame that gives a step here may
    // still fail to decode.
    Reader in(bytes.substr(2));
    const std::uint32_t step = in.varint32();
    if (!in.ok()) {
        return std::nullopt;
    }
    return step;
}

Decoded decode(std::string_view bytes) {
    Decoded decoded;
    const auto type = peekType(bytes);
    if (!type) {
        decoded.error = bytes.empty() ? "an empty message" : "an unknown message type";
        return decoded;
    }
    // The length is tested before any field is read, so the work and memory a frame can cost are
    // bounded by its type.
    if (bytes.size() > maxMessageBytes(*type)) {
        decoded.error = "a message too long";
        return decoded;
    }
    Reader in(bytes.substr(1));
    Message message = readBody(*type, in);
    decoded.error = in.finish();
    if (decoded.error.empty()) {
        // Set only when finish() found no fault, so exactly one of message and error is filled.
        decoded.message = std::move(message);
    }
    return decoded;
}

}  // namespace quendrafel::net
