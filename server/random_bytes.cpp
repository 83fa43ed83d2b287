/*
 * Fills buffers from the kernel's getrandom and spells such bytes as hexadecimal. randomHex draws
 * through randomBytes, so a failing source throws before any text is made.
 */
#include "server/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace quendrafel::server {

void randomBytes(std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // getrandom may give fewer bytes than asked, so the loop asks for the rest; an
        // interrupting signal costs only a retry.
        const ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        done += static_cast<std::size_t>(got);
    }
}

std::string randomHex(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    randomBytes(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const auto byte : bytes) {
        // High half first: 0x3A becomes "3a".
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

}  // namespace quendrafel::server
