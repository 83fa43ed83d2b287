#include "services/font.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <utility>

namespace quendrafel {
namespace {

const std::array<std::uint8_t, 16>& glyph(int code) { return kFont8x16[static_cast<std::size_t>(code)]; }

bool blank(int code) {
    return std::all_of(glyph(code).begin(), glyph(code).end(), [](std::uint8_t row) { return row == 0; });
}

// The first and the last pixel row that hold ink.
std::pair<int, int> inkedRows(int code) {
    int first = -1;
    int last = -1;
    for (int row = 0; row < 16; ++row) {
        if (glyph(code)[static_cast<std::size_t>(row)] != 0) {
            first = first < 0 ? row : first;
            last = row;
        }
    }
    return {first, last};
}

TEST(Font, OnlyCodes0And32And255AreBlank) {
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(blank(code), code == 0 || code == 32 || code == 255) << code;
    }
}

// A name holding any code shows that code: no two codes share a picture, so
// double box lines are not single ones and no sign stands in for another.
TEST(Font, EveryDrawnCodeHasAGlyphOfItsOwn) {
    std::map<std::array<std::uint8_t, 16>, int> first_with;
    for (int code = 1; code < 255; ++code) {
        if (code == 32) {
            continue;
        }
        const auto [at, added] = first_with.emplace(glyph(code), code);
        EXPECT_TRUE(added) << code << " looks like " << at->second;
    }
}

// The glyphs come from two fonts; letters of both stand on one baseline and
// reach one capital height, so a Greek letter in a name does not jump.
TEST(Font, LettersOfBothFontsShareBaselineAndCapitalHeight) {
    const int baseline = inkedRows('n').second;
    const int capital_top = inkedRows('E').first;
    for (const int small :
         std::initializer_list<int>{'a', 'o', 'x', 224 /* alpha */, 227 /* pi */, 229 /* sigma */, 231 /* tau */}) {
        EXPECT_EQ(inkedRows(small).second, baseline) << small;
    }
    for (const int capital :
         std::initializer_list<int>{'A', 'Z', 226 /* Gamma */, 228 /* Sigma */, 233 /* Theta */, 234 /* Omega */}) {
        EXPECT_EQ(inkedRows(capital).first, capital_top) << capital;
        EXPECT_EQ(inkedRows(capital).second, baseline) << capital;
    }
}

// Umlauts are their base letters with dots: same lower part, not equal.
TEST(Font, UmlautsAreTheirLettersWithDots) {
    for (const auto& [umlaut, letter] : {std::pair{132, 'a'}, std::pair{148, 'o'}, std::pair{129, 'u'}}) {
        const auto& u = glyph(umlaut);
        const auto& l = glyph(letter);
        EXPECT_NE(u, l) << umlaut;
        EXPECT_TRUE(std::equal(u.begin() + 8, u.end(), l.begin() + 8)) << umlaut;
    }
}

}  // namespace
}  // namespace quendrafel
