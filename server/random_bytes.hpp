// Bytes from the kernel's random source, for room codes and seat tokens that
// nobody can guess.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quendrafel::server {

// Fills `bytes`; throws std::system_error when the kernel has none to give.
void randomBytes(std::span<std::uint8_t> bytes);
// `count` random bytes as lower-case hexadecimal: a key or a token.
std::string randomHex(std::size_t count);

}  // namespace quendrafel::server
