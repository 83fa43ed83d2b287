#include "services/items.hpp"

#include "services/program_end.hpp"

namespace quendrafel {

namespace {

constexpr int kEndOfFileMark = 26;
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kTab = 9;
constexpr int kQuote = '"';

// Takes a carriage return and a line feed directly after it.
void takeLineEnd(ByteSource& source) {
    source.take();
    if (source.peek() == kLineFeed) {
        source.take();
    }
}

class Item {
public:
    Item(ItemRead& read, std::size_t longest) : read_(read), longest_(longest) {}
    void add(int c) {
        if (read_.item.size() <= longest_) {
            read_.item += static_cast<char>(c);
        } else {
            read_.cut = true;
        }
    }
    bool empty() const { return read_.item.empty(); }

private:
    ItemRead& read_;
    std::size_t longest_;
};

void readQuoted(ByteSource& source, Item& item) {
    source.take();
    for (int c = source.peek(); c != -1; c = source.peek()) {
        source.take();
        if (c == kQuote) {
            break;
        }
        item.add(c);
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

void readPlain(ByteSource& source, Item& item) {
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
        if (c == kLineFeed && !item.empty()) {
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
            item.add(c);
        }
    }
}

}  // namespace

bool atEndOfItems(ByteSource& source) {
    const int next = source.peek();
    return next == -1 || next == kEndOfFileMark;
}

ItemRead readItemFrom(ByteSource& source, std::size_t longest) {
    ItemRead read;
    while (source.peek() == ' ') {
        source.take();
    }
    if (atEndOfItems(source)) {
        read.error = kInputPastEnd;
        read.reason = "input past end: only blanks follow the last item";
        return read;
    }
    Item item(read, longest);
    if (source.peek() == kQuote) {
        readQuoted(source, item);
    } else {
        readPlain(source, item);
    }
    return read;
}

}  // namespace quendrafel
