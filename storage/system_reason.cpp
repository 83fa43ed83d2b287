/*
 * Turns an error number into the C library's message for it, with the first letter in lower case.
 */
#include <cctype>
#include <cstring>

#include "storage/atomic_write.hpp"

namespace quendrafel {

std::string systemReason(int error_number) {
    std::string reason = std::strerror(error_number);
    if (!reason.empty()) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

}  // namespace quendrafel
