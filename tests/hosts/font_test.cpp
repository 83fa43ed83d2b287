#include "services/font.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace quendrafel {
namespace {

bool blank(int code) {
    const auto& glyph = kFont8x16[static_cast<std::size_t>(code)];
    return std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row == 0; });
}

TEST(Font, BlankCodesAreBlank) {
    for (const int code : {0, 32, 255}) {
        EXPECT_TRUE(blank(code)) << code;
    }
}

TEST(Font, PrintableAsciiGlyphsAreDrawnAndDistinct) {
    std::set<std::array<std::uint8_t, 16>> seen;
    for (int code = 33; code < 127; ++code) {
        EXPECT_FALSE(blank(code)) << code;
        EXPECT_TRUE(seen.insert(kFont8x16[static_cast<std::size_t>(code)]).second) << code;
    }
}

// The letters of the game's German texts, the other accented letters and the
// box and block pieces all come from the font.
TEST(Font, CodePageLettersAndBoxDrawingAreDrawn) {
    struct Range {
        int first;
        int last;
    };
    for (const Range range : {Range{128, 157}, Range{160, 168}, Range{170, 223}, Range{225, 225}}) {
        for (int code = range.first; code <= range.last; ++code) {
            EXPECT_FALSE(blank(code)) << code;
        }
    }
    // Umlauts are their base letters with dots: same lower part, not equal.
    for (const auto& [umlaut, letter] : {std::pair{132, 'a'}, std::pair{148, 'o'}, std::pair{129, 'u'}}) {
        const auto& u = kFont8x16[static_cast<std::size_t>(umlaut)];
        const auto& l = kFont8x16[static_cast<std::size_t>(letter)];
        EXPECT_NE(u, l) << umlaut;
        EXPECT_TRUE(std::equal(u.begin() + 8, u.end(), l.begin() + 8)) << umlaut;
    }
}

}  // namespace
}  // namespace quendrafel
