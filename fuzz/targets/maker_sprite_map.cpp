// The maker's sprite pictures: any text is either a picture, which gives
// exactly the sprite file a strict reading of it gives, or a TextError that
// points into the text; and any sprite file shows as the picture the game
// draws from it, which builds a file the game draws the same.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/char_grid_reading.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "tools/maker/char_grid.hpp"
#include "tools/maker/sprite_map.hpp"

namespace {

using quendrafel::fuzz::fail;
using quendrafel::fuzz::printable;

std::optional<int> pixelOfSymbol(char c) {
    if (c == '.') {
        return 0;
    }
    if (c == '#') {
        return 1;
    }
    return std::nullopt;
}

// Picture pixel (x, y) as the game draws a sprite file.
int gamePixel(std::string_view bytes, int x, int y) {
    const auto k = static_cast<std::size_t>(x * 20 + y);
    return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) & 1 : 1;
}

void checkPictureText(std::string_view text) {
    const auto wanted = quendrafel::fuzz::readPicture(text, 20, 20, pixelOfSymbol);
    const auto built = quendrafel::fuzz::buildAsTheReadingSays<quendrafel::maker::TextError>(
        text, wanted.has_value(),
        [](std::string_view t, const std::string& name) { return quendrafel::maker::buildSpriteFile(t, name); },
        "in.spr.txt", "picture", 400);
    if (!built) {
        return;
    }
    const std::string& bytes = *built;
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 20; ++y) {
            const int got = static_cast<unsigned char>(bytes[static_cast<std::size_t>(x * 20 + y)]);
            if (got != (*wanted)[static_cast<std::size_t>(y * 20 + x)]) {
                fail("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") gets byte " + std::to_string(got));
            }
        }
    }
}

void checkShownFile(std::string_view bytes, bool marked) {
    const std::string shown = quendrafel::maker::showSpriteFile(bytes, marked);
    const std::string picture = quendrafel::fuzz::firstLines(shown, 20);
    bool plain = bytes.size() == 400;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool block = marked && x >= 6 && x <= 12 && y >= 7 && y <= 12;
            const int pixel = block ? 1 : gamePixel(bytes, x, y);
            const auto at = static_cast<std::size_t>(y * 21 + x);
            if (picture.size() != 20 * 21 || picture[at] != (pixel != 0 ? '#' : '.') ||
                picture[static_cast<std::size_t>(y * 21 + 20)] != '\n') {
                fail("the picture of \"" + printable(bytes) + "\" shows pixel (" + std::to_string(x) + ", " +
                     std::to_string(y) + ") wrong:\n" + printable(shown));
            }
            if (static_cast<std::size_t>(x * 20 + y) < bytes.size()) {
                plain = plain && static_cast<unsigned char>(bytes[static_cast<std::size_t>(x * 20 + y)]) <= 1;
            }
        }
    }
    if (plain != (shown == picture)) {
        fail(std::string(plain ? "a file of 400 bytes 0 and 1 shows notes" : "an odd file shows no note") + ": \"" +
             printable(bytes) + "\"");
    }
    if (!marked) {
        const std::string rebuilt = quendrafel::maker::buildSpriteFile(picture, "shown.spr.txt");
        for (int x = 0; x < 20; ++x) {
            for (int y = 0; y < 20; ++y) {
                if (gamePixel(rebuilt, x, y) != gamePixel(bytes, x, y)) {
                    fail("the shown picture builds a file drawn differently at (" + std::to_string(x) + ", " +
                         std::to_string(y) + ")");
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = quendrafel::fuzz::bytesOf(data, size);
    checkPictureText(input);
    checkShownFile(input, false);
    checkShownFile(input, true);
    // The input's bits drawn as a picture, to get the parser past its first
    // checks: '.' and '#', and now and then a line end.
    std::string drawn;
    for (const char c : input) {
        const auto code = static_cast<unsigned char>(c);
        drawn += code >= 0xF0 ? (code == 0xFF ? '\r' : '\n') : (code & 1) != 0 ? '#' : '.';
    }
    checkPictureText(drawn);
    return 0;
}
