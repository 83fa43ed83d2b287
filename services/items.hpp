// The items of a text file: how the level list's bytes split into names.
// The game reads them from its open file and ends the program on an error;
// the maker's tool reads them from bytes and reports the error instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quendrafel {

// Bytes to read items from, one at a time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next byte, 0 to 255, without taking it; -1 when none is left.
    virtual int peek() = 0;
    // Takes the byte that peek showed.
    virtual void take() = 0;
};

class BytesInMemory : public ByteSource {
public:
    explicit BytesInMemory(std::string_view bytes) : bytes_(bytes) {}
    int peek() override { return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_]) : -1; }
    void take() override { ++at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// No byte left, or the next is Ctrl-Z, the end mark of text files.
bool atEndOfItems(ByteSource& source);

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

ItemRead readItemFrom(ByteSource& source, std::size_t longest);

}  // namespace quendrafel
