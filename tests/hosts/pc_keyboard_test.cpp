/*
 * Compares pcKeyPress with a table, written out by hand, of what each PC key gives alone and with
 * Shift, Ctrl or Alt. Each expected Code and each actual KeyPress is turned into the same short
 * text by describe, and the tests compare those texts. The first test goes through the table
 * column by column, and the second reuses it to derive what NumLock changes. The last two check
 * single combinations: which modifier wins when several are held, and that modified keys do not
 * reach the game as its own keys.
 */
#include "hosts/pc_keyboard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quendrafel {
namespace {

// What a key gives: a PC code (character, scan code), its character as typed
// text, or nothing at all.
struct Code {
    // Cannot be 0 for "none", because 0 is a real value: arrows and function keys have character 0
    // and are known by their scan code.
    int character = -1;  // -1: no PC code
    int scan = 0;
    bool typed = false;
};
// A key with a character, such as Ctrl+C with pc(3, 46).
constexpr Code pc(int character, int scan) { return Code{character, scan, false}; }
// The key's character arrives as typed text, so the table lookup itself must give nothing.
constexpr Code kText{-1, 0, true};
// No code and no text either, as for Ctrl+1.
constexpr Code kNothing{-1, 0, false};
// A key without a character, such as Up with ext(72).
constexpr Code ext(int scan) { return pc(0, scan); }

// The actual side of a comparison. The text form also lets an empty result be compared and printed
// without dereferencing it.
std::string describe(std::optional<KeyPress> press) {
    if (!press) {
        return "nothing";
    }
    return std::to_string(press->character) + "," + std::to_string(press->scanCode);
}

// The expected side, which must use exactly the format of the overload above: pc(3, 46) and a
// matching KeyPress both become "3,46". The test is for less than 0, so that pc(0, 3) for Ctrl+2
// still counts as a code.
std::string describe(const Code& code) {
    if (code.character < 0) {
        return "nothing";  // typed text too: the table gives nothing for it
    }
    return std::to_string(code.character) + "," + std::to_string(code.scan);
}

// Every key of the table with the PC's codes, in decimal, as the BIOS lists
// them: alone, with Shift, with Ctrl, with Alt (NumLock off).
struct Row {
    // Each row names its key, so the lookups do not depend on the order of the rows.
    PcKey key;
    // The rows are filled by position: plain, Shift, Ctrl, Alt. Changing the order here would
    // silently shift the meaning of the columns.
    Code plain, shift, ctrl, alt;
};
// clang-format off
const Row kExpected[] = {
    {PcKey::Escape,         pc(27, 1),  pc(27, 1),  pc(27, 1),  ext(1)},
    {PcKey::F1,             ext(59),    ext(84),    ext(94),    ext(104)},
    {PcKey::F2,             ext(60),    ext(85),    ext(95),    ext(105)},
    {PcKey::F3,             ext(61),    ext(86),    ext(96),    ext(106)},
    {PcKey::F4,             ext(62),    ext(87),    ext(97),    ext(107)},
    {PcKey::F5,             ext(63),    ext(88),    ext(98),    ext(108)},
    {PcKey::F6,             ext(64),    ext(89),    ext(99),    ext(109)},
    {PcKey::F7,             ext(65),    ext(90),    ext(100),   ext(110)},
    {PcKey::F8,             ext(66),    ext(91),    ext(101),   ext(111)},
    {PcKey::F9,             ext(67),    ext(92),    ext(102),   ext(112)},
    {PcKey::F10,            ext(68),    ext(93),    ext(103),   ext(113)},
    {PcKey::F11,            ext(133),   ext(135),   ext(137),   ext(139)},
    {PcKey::F12,            ext(134),   ext(136),   ext(138),   ext(140)},
    {PcKey::Backquote,      kText,      kText,      kNothing,   ext(41)},
    {PcKey::Digit1,         kText,      kText,      kNothing,   ext(120)},
    {PcKey::Digit2,         kText,      kText,      pc(0, 3),   ext(121)},
    {PcKey::Digit3,         kText,      kText,      kNothing,   ext(122)},
    {PcKey::Digit4,         kText,      kText,      kNothing,   ext(123)},
    {PcKey::Digit5,         kText,      kText,      kNothing,   ext(124)},
    {PcKey::Digit6,         kText,      kText,      pc(30, 7),  ext(125)},
    {PcKey::Digit7,         kText,      kText,      kNothing,   ext(126)},
    {PcKey::Digit8,         kText,      kText,      kNothing,   ext(127)},
    {PcKey::Digit9,         kText,      kText,      kNothing,   ext(128)},
    {PcKey::Digit0,         kText,      kText,      kNothing,   ext(129)},
    {PcKey::Minus,          kText,      kText,      pc(31, 12), ext(130)},
    {PcKey::Equals,         kText,      kText,      kNothing,   ext(131)},
    {PcKey::Backspace,      pc(8, 14),  pc(8, 14),  pc(127, 14), ext(14)},
    {PcKey::Tab,            pc(9, 15),  ext(15),    ext(148),   ext(165)},
    {PcKey::A,              kText,      kText,      pc(1, 30),  ext(30)},
    {PcKey::B,              kText,      kText,      pc(2, 48),  ext(48)},
    {PcKey::C,              kText,      kText,      pc(3, 46),  ext(46)},
    {PcKey::D,              kText,      kText,      pc(4, 32),  ext(32)},
    {PcKey::E,              kText,      kText,      pc(5, 18),  ext(18)},
    {PcKey::F,              kText,      kText,      pc(6, 33),  ext(33)},
    {PcKey::G,              kText,      kText,      pc(7, 34),  ext(34)},
    {PcKey::H,              kText,      kText,      pc(8, 35),  ext(35)},
    {PcKey::I,              kText,      kText,      pc(9, 23),  ext(23)},
    {PcKey::J,              kText,      kText,      pc(10, 36), ext(36)},
    {PcKey::K,              kText,      kText,      pc(11, 37), ext(37)},
    {PcKey::L,              kText,      kText,      pc(12, 38), ext(38)},
    {PcKey::M,              kText,      kText,      pc(13, 50), ext(50)},
    {PcKey::N,              kText,      kText,      pc(14, 49), ext(49)},
    {PcKey::O,              kText,      kText,      pc(15, 24), ext(24)},
    {PcKey::P,              kText,      kText,      pc(16, 25), ext(25)},
    {PcKey::Q,              kText,      kText,      pc(17, 16), ext(16)},
    {PcKey::R,              kText,      kText,      pc(18, 19), ext(19)},
    {PcKey::S,              kText,      kText,      pc(19, 31), ext(31)},
    {PcKey::T,              kText,      kText,      pc(20, 20), ext(20)},
    {PcKey::U,              kText,      kText,      pc(21, 22), ext(22)},
    {PcKey::V,              kText,      kText,      pc(22, 47), ext(47)},
    {PcKey::W,              kText,      kText,      pc(23, 17), ext(17)},
    {PcKey::X,              kText,      kText,      pc(24, 45), ext(45)},
    {PcKey::Y,              kText,      kText,      pc(25, 21), ext(21)},
    {PcKey::Z,              kText,      kText,      pc(26, 44), ext(44)},
    {PcKey::LeftBracket,    kText,      kText,      pc(27, 26), ext(26)},
    {PcKey::RightBracket,   kText,      kText,      pc(29, 27), ext(27)},
    {PcKey::Backslash,      kText,      kText,      pc(28, 43), ext(43)},
    {PcKey::Semicolon,      kText,      kText,      kNothing,   ext(39)},
    {PcKey::Quote,          kText,      kText,      kNothing,   ext(40)},
    {PcKey::Comma,          kText,      kText,      kNothing,   ext(51)},
    {PcKey::Period,         kText,      kText,      kNothing,   ext(52)},
    {PcKey::Slash,          kText,      kText,      kNothing,   ext(53)},
    {PcKey::Enter,          pc(13, 28), pc(13, 28), pc(10, 28), ext(28)},
    {PcKey::Space,          kText,      kText,      pc(32, 57), pc(32, 57)},
    {PcKey::Insert,         ext(82),    ext(82),    ext(146),   ext(162)},
    {PcKey::Delete,         ext(83),    ext(83),    ext(147),   ext(163)},
    {PcKey::Home,           ext(71),    ext(71),    ext(119),   ext(151)},
    {PcKey::End,            ext(79),    ext(79),    ext(117),   ext(159)},
    {PcKey::PageUp,         ext(73),    ext(73),    ext(132),   ext(153)},
    {PcKey::PageDown,       ext(81),    ext(81),    ext(118),   ext(161)},
    {PcKey::Up,             ext(72),    ext(72),    ext(141),   ext(152)},
    {PcKey::Down,           ext(80),    ext(80),    ext(145),   ext(160)},
    {PcKey::Left,           ext(75),    ext(75),    ext(115),   ext(155)},
    {PcKey::Right,          ext(77),    ext(77),    ext(116),   ext(157)},
    {PcKey::Keypad0,        ext(82),    kText,      ext(146),   kNothing},
    {PcKey::Keypad1,        ext(79),    kText,      ext(117),   kNothing},
    {PcKey::Keypad2,        ext(80),    kText,      ext(145),   kNothing},
    {PcKey::Keypad3,        ext(81),    kText,      ext(118),   kNothing},
    {PcKey::Keypad4,        ext(75),    kText,      ext(115),   kNothing},
    {PcKey::Keypad5,        ext(76),    kText,      ext(143),   kNothing},
    {PcKey::Keypad6,        ext(77),    kText,      ext(116),   kNothing},
    {PcKey::Keypad7,        ext(71),    kText,      ext(119),   kNothing},
    {PcKey::Keypad8,        ext(72),    kText,      ext(141),   kNothing},
    {PcKey::Keypad9,        ext(73),    kText,      ext(132),   kNothing},
    {PcKey::KeypadPeriod,   ext(83),    kText,      ext(147),   kNothing},
    {PcKey::KeypadDivide,   kText,      kText,      ext(149),   ext(164)},
    {PcKey::KeypadMultiply, kText,      kText,      ext(150),   ext(55)},
    {PcKey::KeypadMinus,    kText,      kText,      ext(142),   ext(74)},
    {PcKey::KeypadPlus,     kText,      kText,      ext(144),   ext(78)},
    {PcKey::KeypadEnter,    pc(13, 28), pc(13, 28), pc(10, 28), ext(166)},
};
// clang-format on

constexpr PcModifiers kShift{true, false, false, false};
// The flags stand in the order Shift, Ctrl, Alt, NumLock, and are given by position here and in
// the tests below.
constexpr PcModifiers kCtrl{false, true, false, false};
constexpr PcModifiers kAlt{false, false, true, false};

// Holds for the digits and the period of the keypad, the keys that NumLock switches. It relies on
// PcKey listing them without a gap from Keypad0 to KeypadPeriod, with the keypad's operators and
// Enter outside that range.
bool isKeypadDigit(PcKey key) { return key >= PcKey::Keypad0 && key <= PcKey::KeypadPeriod; }

// One modifier at a time against its column of the table. Empty braces mean that no modifier is
// held.
TEST(PcKeyboard, EveryKeyGivesThePcCode) {
    // A key added to PcKey without a row here fails at once instead of going unchecked.
    ASSERT_EQ(std::size(kExpected), kPcKeyCount);
    for (const Row& row : kExpected) {
        // As a number, the key can be printed in the failure messages.
        const int key = static_cast<int>(row.key);
        EXPECT_EQ(describe(pcKeyPress(row.key, {})), describe(row.plain)) << "key " << key;
        EXPECT_EQ(describe(pcKeyPress(row.key, kShift)), describe(row.shift)) << "Shift, key " << key;
        EXPECT_EQ(describe(pcKeyPress(row.key, kCtrl)), describe(row.ctrl)) << "Ctrl, key " << key;
        EXPECT_EQ(describe(pcKeyPress(row.key, kAlt)), describe(row.alt)) << "Alt, key " << key;
    }
}

// Needs no table of its own: on the switched keys NumLock swaps the plain and the Shift column,
// and elsewhere it changes nothing. Keypad8 with NumLock is typed text and gives nothing, and with
// Shift and NumLock it is the arrow again, "0,72". F1 stays "0,59" with NumLock.
TEST(PcKeyboard, NumLockTurnsShiftAroundOnTheKeypadDigitsOnly) {
    for (const Row& row : kExpected) {
        const int key = static_cast<int>(row.key);
        const PcModifiers num{false, false, false, true};
        const PcModifiers shift_num{true, false, false, true};
        // The swap: NumLock alone acts on these keys like Shift.
        const Code& with_num = isKeypadDigit(row.key) ? row.shift : row.plain;
        // Shift and NumLock together cancel out, which leaves the plain code.
        const Code& with_shift_num = isKeypadDigit(row.key) ? row.plain : row.shift;
        EXPECT_EQ(describe(pcKeyPress(row.key, num)), describe(with_num)) << "NumLock, key " << key;
        EXPECT_EQ(describe(pcKeyPress(row.key, shift_num)), describe(with_shift_num)) << "Shift+NumLock, key " << key;
        // Ctrl and Alt do not care for NumLock.
        EXPECT_EQ(describe(pcKeyPress(row.key, {false, true, false, true})), describe(row.ctrl)) << key;
        EXPECT_EQ(describe(pcKeyPress(row.key, {false, false, true, true})), describe(row.alt)) << key;
    }
}

// Only the strongest modifier held picks the column. C with Shift and Ctrl gives the same "3,46"
// as with Ctrl alone, with Ctrl and Alt the "0,46" of Alt, and F1 with everything held the "0,104"
// of Alt. Keypad4 with Shift and Ctrl still gives Ctrl's "0,115", so Shift does not turn it into a
// digit there.
TEST(PcKeyboard, AltWinsOverCtrlAndCtrlOverShift) {
    EXPECT_EQ(describe(pcKeyPress(PcKey::C, {true, true, false, false})), "3,46");
    EXPECT_EQ(describe(pcKeyPress(PcKey::C, {false, true, true, false})), "0,46");
    EXPECT_EQ(describe(pcKeyPress(PcKey::F1, {true, true, true, true})), "0,104");
    EXPECT_EQ(describe(pcKeyPress(PcKey::Keypad4, {true, true, false, false})), "0,115");
}

// The keys the game reads, as the PC gives them: only the plain arrows (on
// either block) steer player 1; with Ctrl or Alt nothing that the game knows
// comes out, and Ctrl+[ is Escape.
TEST(PcKeyboard, WhatTheGameSeesOfModifiedKeys) {
    // Each pair is the arrow key and the keypad key with the same arrow. The pairs stand in the
    // same order as the scan codes below, as one index is used for both.
    const PcKey arrows[][2] = {{PcKey::Up, PcKey::Keypad8},
                               {PcKey::Down, PcKey::Keypad2},
                               {PcKey::Left, PcKey::Keypad4},
                               {PcKey::Right, PcKey::Keypad6}};
    const std::uint8_t scans[] = {kScanUp, kScanDown, kScanLeft, kScanRight};
    for (std::size_t i = 0; i < 4; ++i) {
        for (const PcKey key : arrows[i]) {
            const auto press = pcKeyPress(key, {});
            // Without a press there is nothing to compare, and the lines below would dereference
            // an empty optional.
            ASSERT_TRUE(press);
            EXPECT_EQ(press->character, 0);
            EXPECT_EQ(press->scanCode, scans[i]);
            for (const PcModifiers held : {kCtrl, kAlt}) {
                // Either nothing or a different scan code is fine. Ctrl with Keypad8 gives 141 and
                // Alt with Keypad8 gives nothing, and neither can be taken for the plain 72.
                const auto modified = pcKeyPress(key, held);
                EXPECT_TRUE(!modified || (modified->scanCode != kScanUp && modified->scanCode != kScanDown &&
                                          modified->scanCode != kScanLeft && modified->scanCode != kScanRight))
                    << describe(modified);
            }
        }
    }
    // With Alt these letters keep their scan code but lose their character, so Alt+C comes as 0
    // with 46, and code that looks for the letter c does not find it.
    for (const PcKey key : {PcKey::C, PcKey::Y, PcKey::Z, PcKey::S, PcKey::X, PcKey::P}) {
        const auto press = pcKeyPress(key, kAlt);
        ASSERT_TRUE(press);
        EXPECT_EQ(press->character, 0);  // never the letter the game reads
    }
    const auto ctrl_bracket = pcKeyPress(PcKey::LeftBracket, kCtrl);
    ASSERT_TRUE(ctrl_bracket);
    // Only the character is that of Escape. The scan code stays 26, that of the bracket key, where
    // the Escape key itself has 1.
    EXPECT_EQ(ctrl_bracket->character, kEscapeCharacter);
}

}  // namespace
}  // namespace quendrafel
