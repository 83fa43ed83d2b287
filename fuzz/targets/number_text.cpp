// numberText over every float bit pattern, against a reading of its own:
// the exact decimal value of the float worked out with big integers (no
// printf), rounded to 7 significant digits as the rules say, and written in
// the form the rules pick. The text must parse back to that rounded value and
// be exactly that form.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.hpp"
#include "services/numbers.hpp"

namespace {

using quendrafel::fuzz::fail;

// A natural number in base 10^9, least significant limb first.
class Natural {
public:
    explicit Natural(std::uint32_t value) : limbs_{value} {}

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product % kBase);
            carry = product / kBase;
        }
        if (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry));
        }
    }

    std::string decimal() const {
        std::string text = std::to_string(limbs_.back());
        for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
            const std::string part = std::to_string(limbs_[i]);
            text += std::string(9 - part.size(), '0') + part;
        }
        return text;
    }

private:
    static constexpr std::uint64_t kBase = 1000000000;
    std::vector<std::uint32_t> limbs_;
};

struct Rounded {
    std::string digits;  // d1..dn, no trailing zero
    int exponent = 0;    // magnitude = 0.d1...dn x 10^exponent
};

// The magnitude of a finite, non-zero float, exactly: mantissa x 2^power,
// which is (mantissa x 5^-power) / 10^-power for a negative power.
Rounded roundedToSevenDigits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int stored_exponent = static_cast<int>((bits >> 23) & 0xFF);
    std::uint32_t mantissa = bits & 0x7FFFFF;
    int power = -149;
    if (stored_exponent != 0) {
        mantissa |= 0x800000;
        power = stored_exponent - 150;
    }
    Natural exact(mantissa);
    for (int i = 0; i < std::abs(power); ++i) {
        exact.multiply(power > 0 ? 2 : 5);
    }
    const std::string all = exact.decimal();
    int exponent = static_cast<int>(all.size()) + (power < 0 ? power : 0);
    std::string eight = (all + "00000000").substr(0, 8);
    // Seven digits; an eighth of 5 or more rounds up.
    std::uint32_t seven = static_cast<std::uint32_t>(std::stoul(eight.substr(0, 7)));
    if (eight[7] >= '5') {
        ++seven;
        if (seven == 10000000) {
            seven = 1000000;
            ++exponent;
        }
    }
    std::string digits = std::to_string(seven);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    return {digits, exponent};
}

std::string formOf(const Rounded& r) {
    const int n = static_cast<int>(r.digits.size());
    const int e = r.exponent;
    if (n <= e && e <= 7) {
        return r.digits + std::string(static_cast<std::size_t>(e - n), '0');
    }
    if (0 < e && e < n) {
        return r.digits.substr(0, static_cast<std::size_t>(e)) + "." + r.digits.substr(static_cast<std::size_t>(e));
    }
    if (e <= 0 && n - e <= 7) {
        return "." + std::string(static_cast<std::size_t>(-e), '0') + r.digits;
    }
    std::string text = r.digits.substr(0, 1);
    if (n > 1) {
        text += "." + r.digits.substr(1);
    }
    return text + "E" + (e > 7 ? "+" + std::to_string(e - 1) : "-" + std::to_string(1 - e));
}

std::string describe(float value, std::uint32_t bits) {
    char text[96];
    std::snprintf(text, sizeof text, "bits 0x%08x (%.9g)", bits, static_cast<double>(value));
    return text;
}

void check(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    const std::string text = quendrafel::numberText(value);
    const std::string sign = std::signbit(value) && value != 0 ? "-" : " ";
    if (text.empty() || text.substr(0, 1) != sign) {
        fail(describe(value, bits) + ": \"" + text + "\" does not begin with \"" + sign + "\"");
    }
    const double parsed = std::strtod(text.c_str(), nullptr);
    if (std::isnan(value) || std::isinf(value)) {
        // Never a game quantity; the text only has to say what it is.
        if (std::isnan(parsed) != std::isnan(value) || std::isinf(parsed) != std::isinf(value) ||
            std::signbit(parsed) != std::signbit(value)) {
            fail(describe(value, bits) + ": \"" + text + "\" reads back as something else");
        }
        return;
    }
    if (value == 0) {
        if (text != " 0") {
            fail(describe(value, bits) + ": zero gives \"" + text + "\"");
        }
        return;
    }
    const Rounded rounded = roundedToSevenDigits(std::fabs(value));
    const std::string wanted_value = sign + "0." + rounded.digits + "e" + std::to_string(rounded.exponent);
    if (parsed != std::strtod(wanted_value.c_str(), nullptr)) {
        fail(describe(value, bits) + ": \"" + text + "\" reads back as another value than " + wanted_value);
    }
    const std::string wanted = sign + formOf(rounded);
    if (text != wanted) {
        fail(describe(value, bits) + ": \"" + text + "\", the rules' form is \"" + wanted + "\"");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every four bytes are one float's bits, so each input checks several.
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, data + at, sizeof bits);
        check(bits);
    }
    return 0;
}
