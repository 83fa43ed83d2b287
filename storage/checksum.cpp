/*
 * Hashes bytes to 64 bits and writes such a value as fixed-width text.
 */
#include "storage/checksum.hpp"

#include <array>

namespace quendrafel {

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        // Without the cast, a negative char would sign-extend and flip the upper bits too.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

std::string hex64(std::uint64_t value) {
    std::array<char, 16> digits{};
    // Filled from the right, so 26 ends in "1a" after fourteen zeros.
    for (int i = 15; i >= 0; --i) {
        digits[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15U];
        value >>= 4U;
    }
    return {digits.data(), digits.size()};
}

}  // namespace quendrafel
