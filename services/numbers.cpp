#include "services/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

Decimal decimalOf(float magnitude) {
    char digits[10] = {};
    if (magnitude < 100000000.0F && magnitude == std::floor(magnitude)) {
        // Whole numbers, which is everything the game shows, without printf.
        auto whole = static_cast<std::uint32_t>(magnitude);
        int count = 0;
        char reversed[10] = {};
        while (whole != 0) {
            reversed[count++] = static_cast<char>('0' + whole % 10);
            whole /= 10;
        }
        for (int i = 0; i < count; ++i) {
            digits[i] = reversed[count - 1 - i];
        }
        return roundToSevenDigits(digits, count, count);
    }
    // Every float is exact as a double, and its exact decimal expansion has
    // at most 112 significant digits, so 120 places in scientific form are
    // all of them: the eighth digit is the true one, not a rounded one.
    char text[160] = {};
#if defined(__cpp_lib_to_chars)
    char* const end = std::to_chars(std::begin(text), std::end(text), static_cast<double>(magnitude),
                                    std::chars_format::scientific, 120)
                          .ptr;
#else
    // Emscripten's libc++ has no to_chars for doubles; its printf writes the
    // same exact digits in the same form.
    char* const end = text + std::snprintf(text, sizeof text, "%.120e", static_cast<double>(magnitude));
#endif
    // "d.ddd...e-xx": the first digit, the point, then the others.
    digits[0] = text[0];
    std::copy(text + 2, text + 9, digits + 1);
    const char* const e = std::find(text, end, 'e');
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    return roundToSevenDigits(digits, 8, exponent + 1);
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
