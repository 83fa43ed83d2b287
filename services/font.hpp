#pragma once

#include <array>
#include <cstdint>

namespace quendrafel {

// 8 x 16 glyphs for the codes 0 to 255 in the PC's code page 437 order; one
// byte per pixel row, the leftmost pixel in the most significant bit.
extern const std::array<std::array<std::uint8_t, 16>, 256> kFont8x16;

}  // namespace quendrafel
