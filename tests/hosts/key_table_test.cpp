/*
 * Checks the way from SDL's keyboard events to the key presses of a PC. Key downs go through
 * pcKeyOf, which finds the PC key, and keyDownPress, which adds the modifiers and gives the code.
 * Characters that are typed text give nothing on that way; they arrive as UTF-8 and
 * forEachCodePage437 turns them into code page 437. The tests therefore look at both ways and at
 * the places where one has to stay silent for the other.
 */
#include "hosts/key_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrafel {
namespace {

// Collects the codes as int, so that a failed comparison prints numbers and not characters. An
// empty text gives an empty list.
std::vector<int> codesOf(const char* utf8) {
    std::vector<int> codes;
    forEachCodePage437(utf8, [&](std::uint8_t code) { codes.push_back(code); });
    return codes;
}

// Every PC key is reachable from SDL, letters by the layout's letter and
// everything else by its place.
TEST(KeyTable, SdlKeysNameTheirPcKeys) {
    // One flag for each PC key, indexed by the value of PcKey. Both loops below set flags, and the
    // last one asks for all of them.
    std::vector<bool> reached(kPcKeyCount, false);
    for (const auto& entry : kSdlScancodeKeys) {
        const auto key = pcKeyOf(entry.scancode, 0);  // no Latin letter on it
        ASSERT_TRUE(key) << SDL_GetScancodeName(entry.scancode);
        EXPECT_EQ(*key, entry.key) << SDL_GetScancodeName(entry.scancode);
        reached[static_cast<std::size_t>(entry.key)] = true;
    }
    // The letter keys are looked up by place alone, with key code 0. SDL numbers the scancodes
    // from A to Z without a gap, so a plain loop covers them.
    for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_Z; ++s) {
        const auto scancode = static_cast<SDL_Scancode>(s);
        const auto key = pcKeyOf(scancode, 0);
        ASSERT_TRUE(key);
        reached[static_cast<std::size_t>(*key)] = true;
    }
    // A key added to PcKey without a way to reach it from SDL fails here.
    for (std::size_t k = 0; k < kPcKeyCount; ++k) {
        EXPECT_TRUE(reached[k]) << "PC key " << k << " has no SDL key";
    }
    // A German layout: Z and Y swapped, and a key with a letter beyond Latin.
    EXPECT_EQ(pcKeyOf(SDL_SCANCODE_Y, SDLK_z), PcKey::Z);
    // The letter of the layout wins over the place of the key: the key in the Z position that
    // types y is the PC's Y.
    EXPECT_EQ(pcKeyOf(SDL_SCANCODE_Z, SDLK_y), PcKey::Y);
    // For a character that is no Latin letter the place decides instead, so this key stays the
    // PC's Semicolon.
    EXPECT_EQ(pcKeyOf(SDL_SCANCODE_SEMICOLON, 0xF6), PcKey::Semicolon);  // ö
    EXPECT_EQ(pcKeyOf(SDL_SCANCODE_Q, 0x0439), PcKey::Q);                // a Cyrillic layout's й
    // Shift and NumLock have no PC key of their own; they only count as modifiers of other keys.
    EXPECT_FALSE(pcKeyOf(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
    EXPECT_FALSE(pcKeyOf(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR));
}

// Calls keyDownPress with SDL's modifier bits and compares both halves of the code. The left and
// the right Ctrl, Alt and Shift must each count.
TEST(KeyTable, KeyDownsGiveThePcKeyWithSdlsModifiers) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode key;
        std::uint16_t modifiers;
        int character;  // -1: nothing
        // Not looked at when the character is -1.
        int scanCode;
    };
    // The keypad rows show NumLock and Shift cancelling each other: KP_8 gives scan code 72 with
    // neither or with both, and nothing with NumLock alone, when it types a digit. CapsLock
    // changes nothing there.
    const Case cases[] = {
        {SDL_SCANCODE_UP, SDLK_UP, 0, 0, 72},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27, 1},
        {SDL_SCANCODE_A, SDLK_a, 0, -1, 0},  // typed text
        {SDL_SCANCODE_A, SDLK_a, KMOD_SHIFT, -1, 0},
        {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, 1, 30},
        {SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, 26, 44},
        {SDL_SCANCODE_C, SDLK_c, KMOD_LALT, 0, 46},
        {SDL_SCANCODE_C, SDLK_c, KMOD_RALT, 0, 46},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, 0, 115},
        {SDL_SCANCODE_UP, SDLK_UP, KMOD_RSHIFT, 0, 72},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 0, 72},  // NumLock off: the keypad's arrows
        {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, -1, 0},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT, 0, 72},
        {SDL_SCANCODE_KP_9, SDLK_KP_9, KMOD_NUM | KMOD_CAPS, -1, 0},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 13, 28},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL, 27, 26},
        {SDL_SCANCODE_2, SDLK_2, KMOD_RCTRL, 0, 3},
        {SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL, -1, 0},  // no PC code
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, -1, 0},
    };
    for (const Case& c : cases) {
        const auto press = keyDownPress(c.scancode, c.key, c.modifiers);
        if (c.character < 0) {
            EXPECT_FALSE(press) << SDL_GetKeyName(c.key) << " " << c.modifiers;
            continue;
        }
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(press) << SDL_GetKeyName(c.key) << " " << c.modifiers;
        EXPECT_EQ(press->character, c.character) << SDL_GetKeyName(c.key) << " " << c.modifiers;
        EXPECT_EQ(press->scanCode, c.scanCode) << SDL_GetKeyName(c.key) << " " << c.modifiers;
    }
}

// Characters that the code page lacks and broken UTF-8 must vanish without taking their neighbours
// along.
TEST(KeyTable, TypedTextBecomesCodePage437) {
    struct Case {
        const char* utf8;
        std::vector<int> codes;
    };
    // Some texts are split into several literals because a hex escape takes in every hex digit
    // after it: "\xACb" would be read as one escape. In the broken text, C3 lacks its second byte
    // and A4 its first, so both are dropped and the codes 100 and 101 of d and e remain.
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

// Goes through the table in one direction and back. If two of the tested codes held the same
// character, one of them would come back as the other and fail.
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
