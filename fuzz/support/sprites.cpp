/*
 * Builds sprite files from a formula and reads pixels back by the same column-by-column layout, so
 * expected pictures come from the very bytes written.
 */
#include "fuzz/support/sprites.hpp"

#include "fuzz/support/fuzz_support.hpp"

namespace quendrafel::fuzz {

std::string spriteFileBytes(int which) {
    std::string bytes(400, '\0');
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 20; ++y) {
            // Odd and even codes other than 0 and 1 too: only the lowest bit counts.
            const int code = ((x * (which + 2) + y * (which + 3) + which) % 7) * 37;
            // Codes run from 0 to 222 and keep the remainder's parity, as 37 is odd: file 0 at (0,
            // 1) gives 3 * 37 = 111, pixel 1.
            bytes[static_cast<std::size_t>(x * 20 + y)] = static_cast<char>(code);
        }
    }
    return bytes;
}

std::array<std::string, 5> writeSpriteFiles() {
    std::array<std::string, 5> files;
    for (std::size_t which = 0; which < files.size(); ++which) {
        files[which] = spriteFileBytes(static_cast<int>(which));
        writeFile(kSpriteFiles[which], files[which]);
    }
    return files;
}

int spritePixel(const std::string& bytes, int x, int y) {
    const auto k = static_cast<std::size_t>(x * 20 + y);
    // The bound is checked before indexing, so short or empty files are fine.
    return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) & 1 : 1;
}

}  // namespace quendrafel::fuzz
