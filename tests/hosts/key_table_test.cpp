#include "hosts/key_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrafel {
namespace {

std::vector<int> codesOf(const char* utf8) {
    std::vector<int> codes;
    forEachCodePage437(utf8, [&](std::uint8_t code) { codes.push_back(code); });
    return codes;
}

TEST(KeyTable, KeysWithoutTextGiveThePcKey) {
    struct Case {
        SDL_Keycode key;
        std::uint16_t modifiers;
        int character;
        int scanCode;
    };
    const Case cases[] = {
        {SDLK_UP, 0, 0, 72},     {SDLK_DOWN, 0, 0, 80},      {SDLK_LEFT, 0, 0, 75},       {SDLK_RIGHT, 0, 0, 77},
        {SDLK_F1, 0, 0, 59},     {SDLK_F10, 0, 0, 68},       {SDLK_HOME, 0, 0, 71},       {SDLK_PAGEUP, 0, 0, 73},
        {SDLK_END, 0, 0, 79},    {SDLK_PAGEDOWN, 0, 0, 81},  {SDLK_INSERT, 0, 0, 82},     {SDLK_DELETE, 0, 0, 83},
        {SDLK_ESCAPE, 0, 27, 1}, {SDLK_RETURN, 0, 13, 28},   {SDLK_KP_ENTER, 0, 13, 28},  {SDLK_BACKSPACE, 0, 8, 14},
        {SDLK_TAB, 0, 9, 15},    {SDLK_a, KMOD_LCTRL, 1, 0}, {SDLK_z, KMOD_RCTRL, 26, 0}, {SDLK_UP, KMOD_SHIFT, 0, 72},
        {SDLK_F12, 0, 0, 134},
    };
    for (const Case& c : cases) {
        const auto press = keyDownPress(c.key, c.modifiers);
        ASSERT_TRUE(press.has_value()) << SDL_GetKeyName(c.key);
        EXPECT_EQ(press->character, c.character) << SDL_GetKeyName(c.key);
        EXPECT_EQ(press->scanCode, c.scanCode) << SDL_GetKeyName(c.key);
    }
}

TEST(KeyTable, KeysWhoseCharacterComesAsTextGiveNothing) {
    struct Case {
        SDL_Keycode key;
        std::uint16_t modifiers;
    };
    // Ctrl+Alt is AltGr on some systems: its character comes as text.
    const Case cases[] = {{SDLK_a, 0},      {SDLK_z, KMOD_SHIFT},    {SDLK_SPACE, 0},
                          {SDLK_1, 0},      {SDLK_KP_5, 0},          {SDLK_q, KMOD_LCTRL | KMOD_LALT},
                          {SDLK_LSHIFT, 0}, {SDLK_LCTRL, KMOD_LCTRL}};
    for (const Case& c : cases) {
        EXPECT_FALSE(keyDownPress(c.key, c.modifiers).has_value()) << SDL_GetKeyName(c.key);
    }
}

TEST(KeyTable, TypedTextBecomesCodePage437) {
    struct Case {
        const char* utf8;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"a", {97}},
        {"Zy ~", {90, 121, 32, 126}},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F", {132, 148, 129, 142, 153, 154, 225}},  // äöüÄÖÜß
        {"\xC3\xA9\xC3\xB1\xC2\xA3\xC2\xB0", {130, 164, 156, 248}},                                         // éñ£°
        {"\xC2\xA7", {21}},  // § has a code among the pictures
        {"\xE2\x82\xAC"
         "b",
         {98}},  // € is not in the code page
        {"\xF0\x9F\x98\x80"
         "c",
         {99}},  // nor is an emoji
        {"\xC3"
         "d\xA4"
         "e",
         {100, 101}},  // broken sequences are skipped
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codesOf(c.utf8), c.codes) << c.utf8;
    }
}

TEST(KeyTable, EveryCodeFromTextMapsBackToItsCharacter) {
    for (int code = 1; code < 256; ++code) {
        const char32_t character = kCodePage437[static_cast<std::size_t>(code)];
        if (code < 0x20 || code == 0x7F) {
            continue;  // SDL never sends control characters as text
        }
        EXPECT_EQ(codePage437For(character), code) << code;
    }
}

}  // namespace
}  // namespace quendrafel
