#include "services/numbers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace quendrafel {

int roundLargeToInteger(float value) {
    // Every float of 2^23 or more is whole already; below, the same sum in
    // double precision rounds it.
    double rounded = static_cast<double>(value);
    if (std::fabs(rounded) < 0x1p51) {
        rounded = (rounded + 0x1.8p52) - 0x1.8p52;
    }
    if (!(rounded > std::numeric_limits<int>::min())) {  // also catches NaN
        return std::numeric_limits<int>::min();
    }
    if (rounded >= std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(rounded);
}

int colourBit(float colour) { return static_cast<int>(static_cast<unsigned>(roundToInteger(colour)) & 1U); }

namespace {

// A magnitude as 0.d1...dn x 10^e with n <= 7 and no trailing zero.
struct Decimal {
    char digits[8] = {};
    int count = 0;
    int exponent = 0;
};

// Seven significant digits taken from up to eight, the eighth rounding up at 5.
Decimal roundToSevenDigits(const char* digits, int available, int exponent) {
    Decimal result;
    std::uint32_t value = 0;
    for (int i = 0; i < 7; ++i) {
        value = value * 10 + static_cast<std::uint32_t>(i < available ? digits[i] - '0' : 0);
    }
    if (available > 7 && digits[7] >= '5') {
        ++value;
        if (value == 10000000U) {
            value = 1000000U;
            ++exponent;
        }
    }
    for (int i = 6; i >= 0; --i) {
        result.digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    result.count = 7;
    while (result.count > 1 && result.digits[result.count - 1] == '0') {
        --result.count;
    }
    result.exponent = exponent;
    return result;
}

// The exact value of a positive finite float as a whole number of decimal
// digits and a power of ten: a float is m x 2^e with m below 2^24, and for
// e < 0 that is m x 5^-e x 10^e. The whole number has at most 112 digits,
// worked out in limbs of nine, least significant first.
struct ExactDecimal {
    static constexpr std::uint32_t kLimb = 1000000000;
    std::array<std::uint32_t, 14> limbs{};
    int used = 1;
    int powerOfTen = 0;

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < used; ++i) {
            const std::uint64_t v = std::uint64_t{limbs[static_cast<std::size_t>(i)]} * factor + carry;
            limbs[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(v % kLimb);
            carry = v / kLimb;
        }
        while (carry != 0) {
            limbs[static_cast<std::size_t>(used++)] = static_cast<std::uint32_t>(carry % kLimb);
            carry /= kLimb;
        }
    }

    explicit ExactDecimal(float magnitude) {
        std::uint32_t bits = 0;  // (Emscripten's library has no std::bit_cast)
        std::memcpy(&bits, &magnitude, sizeof bits);
        const auto biased = static_cast<int>(bits >> 23);
        const std::uint32_t fraction = bits & 0x7FFFFFU;
        // Subnormals have no hidden bit and the exponent of the smallest normal.
        limbs[0] = biased == 0 ? fraction : fraction | 0x800000U;
        const int e = (biased == 0 ? 1 : biased) - 150;
        for (int k = e; k > 0; k -= 30) {
            multiply(std::uint32_t{1} << std::min(k, 30));
        }
        // 5^13 is the largest power of five below 2^32.
        for (int k = -e; k > 0; k -= 13) {
            std::uint32_t power = 1;
            for (int i = std::min(k, 13); i > 0; --i) {
                power *= 5;
            }
            multiply(power);
        }
        powerOfTen = std::min(e, 0);
    }
};

Decimal decimalOf(float magnitude) {
    const ExactDecimal exact(magnitude);
    // The first eight digits of the whole number, and how many it has.
    char digits[8] = {};
    int count = 0;
    int total = 0;
    for (int i = exact.used - 1; i >= 0; --i) {
        char limb[9];
        std::uint32_t v = exact.limbs[static_cast<std::size_t>(i)];
        for (int d = 8; d >= 0; --d) {
            limb[d] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        int first = 0;
        if (i == exact.used - 1) {
            while (first < 8 && limb[first] == '0') {
                ++first;  // the leading zeros of the top limb
            }
        }
        for (int d = first; d < 9; ++d, ++total) {
            if (count < 8) {
                digits[count++] = limb[d];
            }
        }
    }
    return roundToSevenDigits(digits, count, total + exact.powerOfTen);
}

// Whole numbers below 10^7, everything the game shows, digit by digit.
bool isShortWhole(float magnitude) {
    return magnitude < 10000000.0F && magnitude == static_cast<float>(static_cast<int>(magnitude));
}

char* writeShortWhole(char* out, float value) {
    char digits[8];
    char* p = std::end(digits);
    auto n = static_cast<std::uint32_t>(std::fabs(value));
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    *out++ = value < 0.0F ? '-' : ' ';
    return std::copy(p, std::end(digits), out);
}

}  // namespace

char* writeNumberText(char* out, float value) {
    if (isShortWhole(std::fabs(value))) [[likely]] {
        return writeShortWhole(out, value);
    }
    const std::string text = numberText(value);
    return std::copy(text.begin(), text.end(), out);
}

std::string numberText(float value) {
    if (value == 0.0F) {
        return " 0";
    }
    if (isShortWhole(std::fabs(value))) {
        char text[kLongestNumberText];
        return {text, writeShortWhole(text, value)};
    }
    std::string text(1, std::signbit(value) ? '-' : ' ');
    const float magnitude = std::fabs(value);
    if (std::isnan(magnitude)) {
        return text + "NaN";
    }
    if (std::isinf(magnitude)) {
        return text + "Inf";
    }
    const Decimal d = decimalOf(magnitude);
    const int n = d.count;
    const int e = d.exponent;
    if (n <= e && e <= 7) {
        text.append(d.digits, static_cast<std::size_t>(n));
        text.append(static_cast<std::size_t>(e - n), '0');
    } else if (0 < e && e < n) {
        text.append(d.digits, static_cast<std::size_t>(e));
        text += '.';
        text.append(d.digits + e, static_cast<std::size_t>(n - e));
    } else if (e <= 0 && n - e <= 7) {
        text += '.';
        text.append(static_cast<std::size_t>(-e), '0');
        text.append(d.digits, static_cast<std::size_t>(n));
    } else {
        text += d.digits[0];
        if (n > 1) {
            text += '.';
            text.append(d.digits + 1, static_cast<std::size_t>(n - 1));
        }
        text += 'E';
        text += e > 7 ? '+' : '-';
        text += std::to_string(e > 7 ? e - 1 : 1 - e);
    }
    return text;
}

}  // namespace quendrafel
