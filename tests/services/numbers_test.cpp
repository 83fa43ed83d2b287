/*
 * Checks the number rules that the rest of the game builds on: the text form of a float, rounding
 * to an integer with ties to even, the floor, and the colour bit taken from a rounded number.
 * Tables of worked cases pin the borders. The text form and the floor are also swept over many
 * values and compared with what the standard library gives, so a faster way of computing them can
 * be checked against a plain one.
 */
#include "services/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

namespace quendrafel {
namespace {

// A float and the exact text expected for it, including the leading space that stands where a
// minus sign would.
struct NumberCase {
    float value;
    const char* text;
};

// googletest finds this by its name and argument type when it prints a parameter. Nine digits tell
// any two floats apart; with fewer, 0.99999994 would show as 1.
void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << std::setprecision(9) << c.value << " -> \"" << c.text << '"';
}

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

// Runs for each value in the three tables below. Zero of either sign gives " 0", and a fraction
// has no 0 before its point, so 0.05 gives " .05". Small numbers stay in plain form while seven
// decimals are enough: 1E-7 gives " .0000001", but 1.5E-7 would need eight and gives " 1.5E-7". On
// the large side, 9999999 is the last plain number, and 10000000 gives " 1E+7".
TEST_P(NumberTextTest, GivesTheTextForm) { EXPECT_EQ(numberText(GetParam().value), GetParam().text); }

// The expected texts follow from the float's exact value: 7 significant
// digits, the 8th alone deciding the rounding.
INSTANTIATE_TEST_SUITE_P(Examples, NumberTextTest,
                         ::testing::Values(NumberCase{0.0F, " 0"}, NumberCase{-0.0F, " 0"}, NumberCase{7.0F, " 7"},
                                           NumberCase{-3.0F, "-3"}, NumberCase{2999.0F, " 2999"},
                                           NumberCase{-2999.0F, "-2999"}, NumberCase{100.0F, " 100"},
                                           NumberCase{12.5F, " 12.5"}, NumberCase{-1.5F, "-1.5"},
                                           NumberCase{-0.5F, "-.5"}, NumberCase{0.25F, " .25"},
                                           NumberCase{0.05F, " .05"}, NumberCase{1.0F / 3.0F, " .3333333"},
                                           NumberCase{2.0F / 3.0F, " .6666667"}, NumberCase{123456.7F, " 123456.7"},
                                           NumberCase{9999999.0F, " 9999999"}));

// Where the digits stop fitting: the exponent forms and their borders.
INSTANTIATE_TEST_SUITE_P(Exponents, NumberTextTest,
                         ::testing::Values(NumberCase{10000000.0F, " 1E+7"}, NumberCase{1E+7F, " 1E+7"},
                                           NumberCase{1E+8F, " 1E+8"}, NumberCase{12345678.0F, " 1.234568E+7"},
                                           NumberCase{16777216.0F, " 1.677722E+7"},
                                           NumberCase{99999992.0F, " 9.999999E+7"}, NumberCase{1E+38F, " 1E+38"},
                                           NumberCase{std::numeric_limits<float>::max(), " 3.402823E+38"},
                                           NumberCase{1E-7F, " .0000001"}, NumberCase{1E-6F, " .000001"},
                                           NumberCase{1.5E-7F, " 1.5E-7"}, NumberCase{5E-8F, " 5E-8"},
                                           NumberCase{1E-8F, " 1E-8"}, NumberCase{1E-10F, " 1E-10"},
                                           NumberCase{std::numeric_limits<float>::denorm_min(), " 1.401298E-45"}));

// The 8th digit: 5 or more rounds up even on an exact tie, and a carry
// through all seven digits moves the exponent (0.01f is 0.0099999997...).
INSTANTIATE_TEST_SUITE_P(Rounding, NumberTextTest,
                         ::testing::Values(NumberCase{10000004.0F, " 1E+7"}, NumberCase{10000005.0F, " 1.000001E+7"},
                                           NumberCase{1234567.375F, " 1234567"}, NumberCase{1234567.5F, " 1234568"},
                                           NumberCase{1234568.5F, " 1234569"}, NumberCase{1234567.625F, " 1234568"},
                                           NumberCase{0.99999994F, " .9999999"}, NumberCase{0.01F, " .01"},
                                           NumberCase{0.7F, " .7"}, NumberCase{0.1F, " .1"},
                                           NumberCase{1E-5F, " .00001"}, NumberCase{999999.9375F, " 999999.9"}));

TEST(NumberText, WholeNumbersMatchTheirDecimalDigits) {
    // Every whole number of up to 7 digits is shown exactly; the game's
    // counters live here.
    for (int n = -3000; n <= 3000; ++n) {
        // The digits are made from the absolute value because the sign has its own column, which
        // holds a space for positive numbers.
        const std::string digits = std::to_string(n < 0 ? -n : n);
        const std::string expected = n == 0 ? " 0" : (n < 0 ? "-" : " ") + digits;
        ASSERT_EQ(numberText(static_cast<float>(n)), expected) << n;
    }
    // Tripling gives a thin sample of all lengths up to seven digits: 1, 4, 13, 40 and so on up to
    // 7174453. A float holds whole numbers up to 2^24 exactly, so the conversion loses nothing.
    for (int n = 1; n <= 9999999; n = n * 3 + 1) {
        ASSERT_EQ(numberText(static_cast<float>(n)), " " + std::to_string(n)) << n;
    }
}

// Against the exact expansion that printf gives: every float's text has the
// value of its first seven digits, the eighth deciding.
TEST(NumberText, HasTheValueOfTheExactDigitsRoundedAtTheEighth) {
    // The seed is fixed, so a failing value comes up again in the next run. It must not be 0,
    // because the shifts and xors below would then give 0 for ever.
    std::uint32_t state = 2463534242U;
    // Values that random bits would hardly hit: the ends of the float range and a few with known
    // rounding.
    std::vector<float> values = {std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max(),
                                 0.1F,
                                 1.0F / 3.0F,
                                 1234567.5F,
                                 0.125F};
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        float value = 0;
        // The 32 random bits are taken as a float's own bits, which spreads the values over all
        // exponents instead of crowding them into one range. Some patterns are infinities or not a
        // number; these and zero are left out, since they have no seven digits to compare.
        std::memcpy(&value, &state, sizeof value);
        if (std::isfinite(value) && value != 0.0F) {
            values.push_back(value);
        }
    }
    for (const float value : values) {
        char exact[160];
        // A float never has more than 112 significant digits, so 121 of them show its value
        // exactly and printf has nothing to round. The text takes about 126 characters and fits
        // the buffer.
        std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(std::fabs(value)));
        // "d.ddddddd...e-xx": seven digits and the eighth, then the exponent.
        const std::string digits = std::string(1, exact[0]) + std::string(exact + 2, 7);
        // The point sits at index 1, so index 8 holds the eighth digit.
        const int eighth = exact[8] - '0';
        const int exponent = std::atoi(std::strchr(exact, 'e') + 1);
        const long long seven = std::stoll(digits.substr(0, 7)) + (eighth >= 5 ? 1 : 0);
        // The seven digits are read as a whole number, which is 10^6 times too large, hence the 6
        // taken off the exponent. For 1234567.5 the digits are 1234567 and then 5, so seven
        // becomes 1234568 and the text is "1234568e0". A carry from 9999999 to 10000000 needs no
        // special case here.
        const std::string rounded = (value < 0 ? "-" : "") + std::to_string(seven) + "e" + std::to_string(exponent - 6);
        // Comparing values and not texts leaves the choice between plain and exponent form to the
        // tables above. strtod skips the leading space and accepts a number that starts with its
        // point.
        ASSERT_EQ(std::strtod(numberText(value).c_str(), nullptr), std::strtod(rounded.c_str(), nullptr))
            << std::setprecision(9) << value << " gave " << numberText(value) << ", exactly " << exact;
    }
}

// A float and the integer expected for it. The colour tests use it too, and there the integer is
// the bit.
struct RoundCase {
    float value;
    int rounded;
};

void PrintTo(const RoundCase& c, std::ostream* out) { *out << std::setprecision(9) << c.value << " -> " << c.rounded; }

class RoundToIntegerTest : public ::testing::TestWithParam<RoundCase> {};

// Ties go to the even neighbour, so 630.5 gives 630 but 639.5 gives 640. Values beyond the int
// range stop at its ends: 1E10 gives the largest int.
TEST_P(RoundToIntegerTest, RoundsToNearestTiesToEven) {
    EXPECT_EQ(roundToInteger(GetParam().value), GetParam().rounded);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundToIntegerTest,
                         ::testing::Values(RoundCase{0.0F, 0}, RoundCase{0.5F, 0}, RoundCase{1.5F, 2},
                                           RoundCase{2.5F, 2}, RoundCase{3.5F, 4}, RoundCase{-0.5F, 0},
                                           RoundCase{-1.5F, -2}, RoundCase{-2.5F, -2}, RoundCase{-3.5F, -4},
                                           RoundCase{2.49999F, 2}, RoundCase{2.50001F, 3}, RoundCase{-0.6F, -1},
                                           RoundCase{639.5F, 640}, RoundCase{630.5F, 630},
                                           // Either side of 2^22, where the short way ends.
                                           RoundCase{4194303.5F, 4194304}, RoundCase{4194304.5F, 4194304},
                                           RoundCase{4194305.5F, 4194306}, RoundCase{-4194304.5F, -4194304},
                                           RoundCase{-4194302.5F, -4194302}, RoundCase{8388607.5F, 8388608},
                                           RoundCase{1E10F, std::numeric_limits<int>::max()},
                                           RoundCase{-1E10F, std::numeric_limits<int>::min()}));

TEST(RoundToInteger, NotANumberDoesNotLandOnTheScreen) {
    // Whatever it gives, it must be well defined and far off any screen.
    const int rounded = roundToInteger(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(rounded < 0 || rounded > 100000) << rounded;
}

TEST(WholeBelow, IsTheFloorOfEveryKindOfFloat) {
    // Chosen for the places where a floor goes wrong: negative fractions, both zeros, the last
    // floats that still have a fraction (8388607.5), and values far too large to pass through an
    // int.
    std::vector<float> values = {0.0F,
                                 -0.0F,
                                 0.5F,
                                 -0.5F,
                                 2.5F,
                                 -2.5F,
                                 0.99999994F,
                                 -1.0F,
                                 3.0F,
                                 8388607.5F,
                                 -8388607.5F,
                                 8388608.0F,
                                 -8388609.0F,
                                 1e30F,
                                 -1e30F,
                                 1e-30F,
                                 -1e-30F,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    // A step of 0.25 is exact in binary, so the sum gathers no error and the loop does reach 700.
    for (float v = -700.0F; v <= 700.0F; v += 0.25F) {
        values.push_back(v / 20.0F);  // a craft's position over a cell's size
    }
    for (const float v : values) {
        const float expected = std::floor(v);
        ASSERT_EQ(wholeBelow(v), expected) << std::setprecision(9) << v;
        // The two zeros compare equal, so the sign needs a check of its own: the floor of -0.0 is
        // -0.0.
        ASSERT_EQ(std::signbit(wholeBelow(v)), std::signbit(expected)) << std::setprecision(9) << v;
    }
    // Not a number equals nothing, itself included, so it cannot go through the comparison above.
    EXPECT_TRUE(std::isnan(wholeBelow(std::numeric_limits<float>::quiet_NaN())));
}

class ColourBitTest : public ::testing::TestWithParam<RoundCase> {};

// Rounding comes first, then the bit: 1.5 becomes 2 and gives 0, while 0.6 becomes 1 and gives 1.
// Negative odd numbers give 1 as well, where a remainder by 2 would give -1.
TEST_P(ColourBitTest, KeepsTheLowestBitOfTheRoundedNumber) {
    EXPECT_EQ(colourBit(GetParam().value), GetParam().rounded);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourBitTest,
                         ::testing::Values(RoundCase{0.0F, 0}, RoundCase{1.0F, 1}, RoundCase{2.0F, 0},
                                           RoundCase{49.0F, 1}, RoundCase{-1.0F, 1}, RoundCase{-2.0F, 0},
                                           RoundCase{-3.0F, 1}, RoundCase{255.0F, 1}, RoundCase{256.0F, 0},
                                           RoundCase{1.5F, 0}, RoundCase{2.5F, 0}, RoundCase{0.6F, 1}));

}  // namespace
}  // namespace quendrafel
