/*
 * Turns the words a user typed into one clean line, or into a reason for refusing them. The whole
 * input is checked as UTF-8 and brought to NFKC first, and the walk over code points then sees
 * only that form, so the tests and the length count apply to what would be stored. The first
 * forbidden code point ends the walk. A refusal shows as a non-empty reason, and the text may
 * still hold what was cleaned up to then, so the reason has to be looked at before the text is
 * used.
 */
#include "server/gallery/text_fields.hpp"

#include <uninorm.h>
#include <unistr.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace quendrafel::server::gallery {
namespace {

// The next code point of valid UTF-8 at `at` (moved past it), or nothing.
std::optional<std::uint32_t> nextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong ASCII, so
    // none of them is taken as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07U;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read, and
    // `at` stays where it was.
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        point = point << 6 | (byte(at + i) & 0x3FU);
    }
    // The smallest value that needs this many bytes: E0 80 AF decodes to 0x2F, below 0x800, and is
    // refused.
    const std::uint32_t lowest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return std::nullopt;  // overlong, beyond Unicode, or a surrogate
    }
    at += length;
    return point;
}

bool isControl(std::uint32_t point) { return point < 0x20 || (point >= 0x7F && point <= 0x9F); }

// The marks and embeddings that reorder the text around them, and the
// invisible ones that hide in a name.
bool isBidiOrInvisible(std::uint32_t point) {
    return point == 0x061C || point == 0x200B || point == 0x200E || point == 0x200F ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) || point == 0xFEFF;
}

bool isSpace(std::uint32_t point) {
    return point == ' ' || point == 0xA0 || point == 0x3000 || (point >= 0x2000 && point <= 0x200A);
}

// The compatibility form, so that look-alike letters (full-width, ligatures,
// decomposed accents) are stored and searched as the letters they show.
std::optional<std::string> compatibilityForm(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (u8_check(bytes, text.size()) != nullptr) {
        return std::nullopt;
    }
    std::size_t length = 0;
    // Given no buffer of ours, u8_normalize allocates the result with malloc, hence the std::free
    // deleter.
    const std::unique_ptr<std::uint8_t, decltype(&std::free)> normal(
        u8_normalize(UNINORM_NFKC, bytes, text.size(), nullptr, &length), &std::free);
    if (!normal) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(normal.get()), length);
}

}  // namespace

CleanText cleanField(std::string_view given, std::string_view what, std::size_t most_characters) {
    CleanText clean;
    const auto normal = compatibilityForm(given);
    if (!normal) {
        clean.reason = std::string(what) + " is not valid UTF-8";
        return clean;
    }
    const std::string_view raw = *normal;
    std::size_t characters = 0;
    bool space_pending = false;
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t start = at;
        const auto point = nextCodePoint(raw, at);
        if (!point) {
            clean.reason = std::string(what) + " is not valid UTF-8";
            return clean;
        }
        // Tabs and line breaks become spaces: a title is one line.
        if (isSpace(*point) || *point == '\t' || *point == '\n' || *point == '\r') {
            // White space is only remembered, and written once another character follows. So "  a
            // \t b " becomes "a b", counted as 3 characters, with nothing kept at either end.
            space_pending = !clean.text.empty();
            continue;
        }
        if (isControl(*point)) {
            clean.reason = std::string(what) + " holds a control character";
            return clean;
        }
        if (isBidiOrInvisible(*point)) {
            clean.reason = std::string(what) + " holds a bidirectional or invisible formatting character";
            return clean;
        }
        if (space_pending) {
            clean.text += ' ';
            ++characters;
            space_pending = false;
        }
        clean.text.append(raw.substr(start, at - start));
        ++characters;
    }
    // Input of nothing but white space ends up here as empty. The length counts code points, not
    // bytes, and exactly `most_characters` still passes.
    if (clean.text.empty()) {
        clean.reason = std::string(what) + " is empty";
    } else if (characters > most_characters) {
        clean.reason = std::string(what) + " is longer than " + std::to_string(most_characters) + " characters";
    }
    return clean;
}

}  // namespace quendrafel::server::gallery
