// The checksum that demos, the campaign copy's record and the picture tests
// use to tell files and pictures apart, and how it is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quendrafel {

// FNV-1a, 64 bits.
std::uint64_t fnv1a64(std::string_view bytes);

// The value as 16 lower-case hexadecimal digits.
std::string hex64(std::uint64_t value);

}  // namespace quendrafel
