#include "server/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace quendrafel::server {

void randomBytes(std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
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

}  // namespace quendrafel::server
