// The items of a text file: how the level list's bytes split into names.
// The game reads them from its open file and ends the program on an error;
// the maker's tool reads them from bytes and reports the error instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/program_end.hpp"

namespace quendrafel {

// Bytes to read items from, one at a time. The item parser takes any type
// with these two members; a final class lets it read without virtual calls.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next byte, 0 to 255, without taking it; -1 when none is left.
    virtual int peek() = 0;
    // Takes the byte that peek showed.
    virtual void take() = 0;
};

class BytesInMemory final : public ByteSource {
public:
    explicit BytesInMemory(std::string_view bytes) : bytes_(bytes) {}
    int peek() override { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_]) : -1; }
    void take() override { ++at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

struct ItemRead {
    std::string item;
    // 0, or the fatal error with which the game stops here (62: nothing was
    // left to read), and why.
    int error = 0;
    const char* reason = "";
    // The item ran on past `longest` bytes: only its first longest + 1 are
    // kept, enough to tell that no file can have it as a name.
    bool cut = false;
};

namespace items {

inline constexpr int kEndOfFileMark = 26;
inline constexpr int kCarriageReturn = 13;
inline constexpr int kLineFeed = 10;
inline constexpr int kTab = 9;
inline constexpr int kQuote = '"';

// Takes a carriage return and a line feed directly after it.
template <typename Source>
void takeLineEnd(Source& source) {
    source.take();
    if (source.peek() == kLineFeed) {
        source.take();
    }
}

inline void keep(ItemRead& read, int c, std::size_t longest) {
    if (read.item.size() <= longest) {
        read.item += static_cast<char>(c);
    } else {
        read.cut = true;
    }
}

template <typename Source>
void readQuoted(Source& source, ItemRead& read, std::size_t longest) {
    source.take();
    for (int c = source.peek(); c != -1; c = source.peek()) {
        source.take();
        if (c == kQuote) {
            break;
        }
        keep(read, c, longest);
    }
    for (int c = source.peek(); c == ' ' || c == kTab || c == kLineFeed; c = source.peek()) {
        source.take();
    }
    if (source.peek() == ',') {
        source.take();
    } else if (source.peek() == kCarriageReturn) {
        takeLineEnd(source);
    }
}

template <typename Source>
void readPlain(Source& source, ItemRead& read, std::size_t longest) {
    while (true) {
        const int c = source.peek();
        if (c == -1 || c == kEndOfFileMark) {
            return;  // Ctrl-Z stays, so that the end test sees it
        }
        if (c == ',') {
            source.take();
            return;
        }
        if (c == kCarriageReturn) {
            takeLineEnd(source);
            return;
        }
        source.take();
        // A line feed on its own ends a name that has begun, so lists saved
        // with Unix line ends give one name a line. Before the first byte it
        // is left out, so a stray empty line or a line end after a comma
        // adds no name; and a line break right after it belongs to it.
        if (c == kLineFeed && !read.item.empty()) {
            for (int next = source.peek(); next == kLineFeed || next == kTab; next = source.peek()) {
                source.take();
            }
            if (source.peek() == ',') {
                source.take();
            } else if (source.peek() == kCarriageReturn) {
                takeLineEnd(source);
            }
            return;
        }
        if (c != kLineFeed && c != kTab) {
            keep(read, c, longest);
        }
    }
}

}  // namespace items

// No byte left, or the next is Ctrl-Z, the end mark of text files.
template <typename Source>
bool atEndOfItems(Source& source) {
    const int next = source.peek();
    return next == -1 || next == items::kEndOfFileMark;
}

// The next item; at most longest + 1 of its bytes are kept.
template <typename Source>
ItemRead readItemFrom(Source& source, std::size_t longest) {
    ItemRead read;
    while (source.peek() == ' ') {
        source.take();
    }
    if (atEndOfItems(source)) {
        read.error = kInputPastEnd;
        read.reason = "input past end: only blanks follow the last item";
        return read;
    }
    if (source.peek() == items::kQuote) {
        items::readQuoted(source, read, longest);
    } else {
        items::readPlain(source, read, longest);
    }
    return read;
}

}  // namespace quendrafel
