// Deflate (RFC 1951) decoded one bit at a time against canonical Huffman
// codes held as counts per length: small and slow enough for a game folder's
// few kilobytes, and refusing what zlib refuses.
#include "storage/inflate.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quendrafel::zip {
namespace {

constexpr int kLongestCode = 15;
constexpr int kLengthSymbols = 286;  // 0..255 literals, 256 the block's end, 257..285 lengths
constexpr int kDistanceSymbols = 30;
constexpr int kEndOfBlock = 256;

// The canonical code: how many codes of each length, then the symbols in
// code order.
struct Code {
    // count[0] gathers the symbols that have no code; decoding starts at length 1 and passes it
    // by.
    std::array<std::uint16_t, kLongestCode + 1> count{};
    // Room for 288, since the fixed code gives lengths to two symbols more than a dynamic block
    // may use.
    std::array<std::uint16_t, 288> symbol{};
};

// Builds the code from each symbol's length. False for lengths no code can
// have: more codes than the lengths allow, or (for `complete_only`, and for
// any code whose longest length is over 1) fewer, as zlib decides.
bool build(Code& code, const std::uint8_t* lengths, int symbols, bool complete_only) {
    code.count.fill(0);
    for (int i = 0; i < symbols; ++i) {
        ++code.count[lengths[i]];
    }
    int longest = kLongestCode;
    while (longest > 0 && code.count[static_cast<std::size_t>(longest)] == 0) {
        --longest;
    }
    // Accepted even for `complete_only`. A block of literals alone needs no distance code, and
    // decode returns -1 if one is asked for after all.
    if (longest == 0) {
        return true;  // no symbol at all: reading one fails
    }
    // `left` is how many codes of the current length are still free; each further bit doubles it.
    // Lengths 2, 1, 2 give 1, then 2 - 1 = 1, then 2 - 2 = 0: complete. Another symbol of length 2
    // would make it -1, more codes than there are.
    int left = 1;
    for (std::size_t length = 1; length <= kLongestCode; ++length) {
        left = left * 2 - code.count[length];
        if (left < 0) {
            return false;
        }
    }
    // The one incomplete code let through is a single symbol of length 1, as in a block whose
    // copies all use one distance.
    if (left > 0 && (complete_only || longest != 1)) {
        return false;
    }
    // next[length] is the place in `symbol` for the next symbol of that length: shorter codes
    // first, then by symbol number. Lengths 2, 1, 2 for symbols 0, 1, 2 start length 1 at place 0
    // and length 2 at place 1, so `symbol` becomes 1, 0, 2.
    std::array<std::uint16_t, kLongestCode + 1> next{};
    for (std::size_t length = 1; length < kLongestCode; ++length) {
        next[length + 1] = static_cast<std::uint16_t>(next[length] + code.count[length]);
    }
    for (int i = 0; i < symbols; ++i) {
        if (lengths[i] != 0) {
            code.symbol[next[lengths[i]]++] = static_cast<std::uint16_t>(i);
        }
    }
    return true;
}

// Indexed by symbol - 257, with the extra bits added to the base. Symbol 266 is index 9: base 13
// and one extra bit, so a length of 13 or 14.
constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol itself. The last, 29, adds 13 bits to 24577 and so reaches 32768.
constexpr std::array<std::uint16_t, 30> kDistanceBase{1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                      33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code lengths' own lengths.
constexpr std::array<std::uint8_t, 19> kLengthOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Decodes one stream, once: run empties the output but does not rewind the input. The block
// methods share one bit position and one output string, so a block starts at the bit where the one
// before it stopped, and its copies may reach back into earlier blocks.
class Inflater {
public:
    Inflater(std::string_view in, std::size_t most_bytes, std::string& out) : in_(in), most_(most_bytes), out_(out) {}

    Inflated run() {
        out_.clear();
        int last = 0;
        do {
            int type = 0;
            // The order matters, as both reads move the same bit position: the last-block flag
            // comes before the type.
            if (!bits(1, last) || !bits(2, type)) {
                return Inflated::kBroken;
            }
            const Inflated block = type == 0   ? stored()
                                   : type == 1 ? fixed()
                                   : type == 2 ? dynamic()
                                               : Inflated::kBroken;
            // The first block that fails ends the run; what was decoded until then stays in out_.
            if (block != Inflated::kWhole) {
                return block;
            }
        } while (last == 0);
        return Inflated::kWhole;
    }

private:
    // The next `count` bits, first bit lowest; false past the input's end.
    bool bits(int count, int& value) {
        // Bytes are fetched only when needed, so fewer than 8 bits are held between calls, which
        // stored() relies on. With at most 13 bits asked for, the buffer never holds more than 20.
        while (held_ < count) {
            if (at_ == in_.size()) {
                return false;
            }
            buffer_ |= static_cast<std::uint32_t>(static_cast<unsigned char>(in_[at_++])) << held_;
            held_ += 8;
        }
        // A count of 0 gives 0 and uses nothing up, so symbols without extra bits need no special
        // case. From the byte 0xB5, three bits give 5 and leave five bits held.
        value = static_cast<int>(buffer_ & ((1U << count) - 1));
        buffer_ >>= count;
        held_ -= count;
        return true;
    }

    // The next symbol of `code`, or -1 for no code or the input's end.
    int decode(const Code& code) {
        int first = 0;  // the first code of this length
        int index = 0;  // its symbol's place
        int value = 0;
        for (std::size_t length = 1; length <= kLongestCode; ++length) {
            int bit = 0;
            if (!bits(1, bit)) {
                return -1;
            }
            // A code's bits come highest first, unlike the numbers bits() reads, so they are added
            // one at a time. With the symbols 1, 0, 2 from build's example, the bits 1, 1 go like
            // this: value 1 is not below count 1, so index becomes 1 and first and value become 2;
            // then value is 3, 3 - 2 is below 2, and symbol[1 + 1] is 2.
            value |= bit;
            const int count = code.count[length];
            if (value - first < count) {
                return code.symbol[static_cast<std::size_t>(index + value - first)];
            }
            index += count;
            first = (first + count) << 1;
            value <<= 1;
        }
        // Only an incomplete or empty code gets here: in a complete one, some length matches
        // first.
        return -1;
    }

    // As many of the block's bytes as the input has, up to the bound.
    Inflated stored() {
        // The bits still held are the rest of the byte before at_, so dropping them moves to the
        // byte boundary where a stored block's lengths begin.
        buffer_ = 0;
        held_ = 0;
        if (in_.size() - at_ < 4) {
            return Inflated::kBroken;
        }
        const auto byte = [this](std::size_t i) {
            return static_cast<unsigned>(static_cast<unsigned char>(in_[at_ + i]));
        };
        const unsigned length = byte(0) | byte(1) << 8;
        // The length is followed by its complement: 5 must come with 0xFFFA.
        if ((byte(2) | byte(3) << 8) != (~length & 0xFFFFU)) {
            return Inflated::kBroken;
        }
        at_ += 4;
        const std::size_t there = std::min<std::size_t>(length, in_.size() - at_);
        // Since out_ never grows past most_, the subtraction cannot wrap. A block too long for the
        // bound adds none of its bytes.
        if (there > most_ - out_.size()) {
            return Inflated::kTooLong;
        }
        out_.append(in_.substr(at_, there));
        at_ += there;
        return there == length ? Inflated::kWhole : Inflated::kBroken;
    }

    Inflated fixed() {
        // Built at the first fixed block and kept for later ones.
        if (!fixedBuilt_) {
            std::array<std::uint8_t, 288> lengths{};
            for (std::size_t i = 0; i < lengths.size(); ++i) {
                lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            }
            // The two symbols past the last distance only make the 5-bit code complete, 32 codes
            // in all; codes() refuses them when they turn up.
            std::array<std::uint8_t, kDistanceSymbols + 2> distances{};
            distances.fill(5);
            build(fixedLengths_, lengths.data(), 288, false);
            build(fixedDistances_, distances.data(), kDistanceSymbols + 2, false);
            fixedBuilt_ = true;
        }
        return codes(fixedLengths_, fixedDistances_);
    }

    Inflated dynamic() {
        int length_count = 0;
        int distance_count = 0;
        int code_count = 0;
        if (!bits(5, length_count) || !bits(5, distance_count) || !bits(4, code_count)) {
            return Inflated::kBroken;
        }
        // The fields hold counts less their minimum. Five bits could reach 288 lengths and 32
        // distances, more than have a meaning, hence the check below.
        length_count += 257;
        distance_count += 1;
        code_count += 4;
        if (length_count > kLengthSymbols || distance_count > kDistanceSymbols) {
            return Inflated::kBroken;
        }
        std::array<std::uint8_t, kLengthSymbols + kDistanceSymbols> lengths{};
        // Lengths not sent stay 0, so those symbols get no code.
        for (std::size_t i = 0; i < static_cast<std::size_t>(code_count); ++i) {
            int length = 0;
            if (!bits(3, length)) {
                return Inflated::kBroken;
            }
            lengths[kLengthOrder[i]] = static_cast<std::uint8_t>(length);
        }
        Code length_code;
        // build copies what it needs into length_code, which frees `lengths` for the real code
        // lengths below.
        if (!build(length_code, lengths.data(), 19, true)) {
            return Inflated::kBroken;
        }
        const int total = length_count + distance_count;
        lengths.fill(0);
        // Literal and distance lengths come as one sequence, so a repeat may run from the first
        // group into the second.
        for (int i = 0; i < total;) {
            const int symbol = decode(length_code);
            if (symbol < 0) {
                return Inflated::kBroken;
            }
            if (symbol < 16) {
                lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            int repeat = 0;
            std::uint8_t value = 0;
            if (symbol == 16) {
                // Symbol 16 repeats the length before it 3 to 6 times, so it cannot come first.
                // Symbols 17 and 18 write zeros instead: 3 to 10, and 11 to 138.
                if (i == 0 || !bits(2, repeat)) {
                    return Inflated::kBroken;
                }
                value = lengths[static_cast<std::size_t>(i - 1)];
                repeat += 3;
            } else if (symbol == 17) {
                if (!bits(3, repeat)) {
                    return Inflated::kBroken;
                }
                repeat += 3;
            } else {
                if (!bits(7, repeat)) {
                    return Inflated::kBroken;
                }
                repeat += 11;
            }
            // Keeps the writes below inside the lengths announced; a repeat that would pass them
            // is an error, not cut short.
            if (i + repeat > total) {
                return Inflated::kBroken;
            }
            while (repeat-- > 0) {
                lengths[static_cast<std::size_t>(i++)] = value;
            }
        }
        // Without a code for the end symbol the block could never finish. The index is always a
        // literal's, as length_count is at least 257.
        if (lengths[kEndOfBlock] == 0) {
            return Inflated::kBroken;
        }
        Code literal_code;
        Code distance_code;
        if (!build(literal_code, lengths.data(), length_count, false) ||
            !build(distance_code, lengths.data() + length_count, distance_count, false)) {
            return Inflated::kBroken;
        }
        return codes(literal_code, distance_code);
    }

    // A block's literals and copies, up to its end.
    Inflated codes(const Code& literals, const Code& distances) {
        for (;;) {
            const int symbol = decode(literals);
            if (symbol < 0) {
                return Inflated::kBroken;
            }
            if (symbol == kEndOfBlock) {
                return Inflated::kWhole;
            }
            if (symbol < kEndOfBlock) {
                if (out_.size() == most_) {
                    return Inflated::kTooLong;
                }
                out_ += static_cast<char>(symbol);
                continue;
            }
            // The fixed code can yield 286 and 287, which lie past the table and are refused here.
            const auto length_index = static_cast<std::size_t>(symbol - 257);
            if (length_index >= kLengthBase.size()) {
                return Inflated::kBroken;
            }
            int extra = 0;
            if (!bits(kLengthExtra[length_index], extra)) {
                return Inflated::kBroken;
            }
            const std::size_t length = kLengthBase[length_index] + static_cast<std::size_t>(extra);
            // The stream's order is length symbol, its extra bits, distance symbol, its extra
            // bits; reading them otherwise would shift all that follows.
            const int distance_symbol = decode(distances);
            if (distance_symbol < 0 || distance_symbol >= kDistanceSymbols) {
                return Inflated::kBroken;
            }
            const auto distance_index = static_cast<std::size_t>(distance_symbol);
            if (!bits(kDistanceExtra[distance_index], extra)) {
                return Inflated::kBroken;
            }
            const std::size_t distance = kDistanceBase[distance_index] + static_cast<std::size_t>(extra);
            // A copy cannot start before the first byte put out.
            if (distance > out_.size()) {
                return Inflated::kBroken;
            }
            if (length > most_ - out_.size()) {
                return Inflated::kTooLong;
            }
            // Byte by byte: a copy may overlap what it writes.
            const std::size_t from = out_.size() - distance;
            // `from` stays put while out_ grows: after "ab", distance 2 and length 5 append
            // "ababa", the last three read from bytes this copy wrote.
            for (std::size_t i = 0; i < length; ++i) {
                out_ += out_[from + i];
            }
        }
    }

    std::string_view in_;
    // The next input byte not yet moved into buffer_.
    std::size_t at_ = 0;
    // The lowest held_ bits are still to be used, the next one lowest.
    std::uint32_t buffer_ = 0;
    int held_ = 0;
    std::size_t most_;
    // The caller's string, which has to outlive the run.
    std::string& out_;
    bool fixedBuilt_ = false;
    Code fixedLengths_;
    Code fixedDistances_;
};

}  // namespace

// On kTooLong or kBroken `out` keeps the part decoded so far, so the caller must look at the
// result before using it.
Inflated inflateRaw(std::string_view deflated, std::size_t most_bytes, std::string& out) {
    return Inflater(deflated, most_bytes, out).run();
}

}  // namespace quendrafel::zip
