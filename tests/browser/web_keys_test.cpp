// The browser's key events against the PC key presses the window gives for
// the same keys.
#include "hosts/web_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

namespace quendrafel {
namespace {

// One row of kCases: the browser's event, and the key press wanted for it. No value in wanted
// means that the event must give no press at all. The name becomes part of the test's name, which
// GoogleTest wants unique and made of letters, digits and underscores only.
struct Case {
    const char* name;
    BrowserKeyEvent event;
    std::optional<KeyPress> wanted;
};

// The case by its name in test output, not as the bytes of its pointers.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

constexpr BrowserKeyEvent plain(const char* code, const char* key) { return BrowserKeyEvent{code, key}; }
// The five flags go by position; as the cases use them they are Shift, Ctrl, Alt, AltGr and Num
// Lock. A flag moved within BrowserKeyEvent would silently change what these helpers and the rows
// with spelled-out flags mean.
constexpr BrowserKeyEvent shifted(const char* code, const char* key) {
    return BrowserKeyEvent{code, key, true, false, false, false, false};
}
constexpr BrowserKeyEvent withCtrl(const char* code, const char* key) {
    return BrowserKeyEvent{code, key, false, true, false, false, false};
}
constexpr BrowserKeyEvent withAlt(const char* code, const char* key) {
    return BrowserKeyEvent{code, key, false, false, true, false, false};
}
// A press with a character and scan code 0, as wanted for keys that type something. The rows for
// special keys spell out both numbers instead.
constexpr KeyPress typed(std::uint8_t code) { return KeyPress{code, 0}; }

// An event has two strings: the key's place on the keyboard, and what the layout makes of it.
// Typed characters go by the second, so "KeyZ" with "y" wants y. With Ctrl the character is the
// letter's number in the alphabet, c giving 3 and z 26, and the scan code follows the letter too:
// "KeyY" with "z" wants 0x2C. The Cyrillic letter has no such number, so there the place, "KeyC",
// decides. With Alt the character is 0 and only the scan code tells the key.
const Case kCases[] = {
    // The game's own keys.
    {"ArrowsByTheirPlace", plain("ArrowLeft", "ArrowLeft"), scanKey(kScanLeft)},
    {"ArrowUp", plain("ArrowUp", "ArrowUp"), scanKey(kScanUp)},
    {"EscapeGivesItsCharacterAndScanCode", plain("Escape", "Escape"), kEscapeKey},
    {"TypedYOnAGermanLayout", plain("KeyZ", "y"), typed('y')},
    {"TypedZOnAGermanLayout", plain("KeyY", "z"), typed('z')},
    {"ShiftedYIsTheCapital", shifted("KeyZ", "Y"), typed('Y')},
    {"P", plain("KeyP", "p"), typed('p')},
    {"SpaceIsTyped", plain("Space", " "), typed(' ')},
    // Characters as typed, through code page 437.
    {"UmlautOfTheLayout", plain("Quote", "\xC3\xA4"), typed(132)},               // ä
    {"SharpS", plain("Minus", "\xC3\x9F"), typed(225)},                          // ß
    {"CharacterThePcLacks", plain("KeyE", "\xE2\x82\xAC"), std::nullopt},        // €
    {"ThreeByteCharacterThePcHas", plain("Comma", "\xE2\x89\xA4"), typed(243)},  // ≤
    {"DeadKeyTypesNothingYet", plain("BracketRight", "Dead"), std::nullopt},
    {"AltGrCharacterIsTyped", BrowserKeyEvent{"KeyQ", "@", false, true, true, true, false}, typed('@')},
    // Keys without a character, and the modifiers, by the PC's table.
    {"Enter", plain("Enter", "Enter"), KeyPress{13, 28}},
    {"KeypadEnter", plain("NumpadEnter", "Enter"), KeyPress{13, 28}},
    {"F1", plain("F1", "F1"), KeyPress{0, 59}},
    {"CtrlWithALetter", withCtrl("KeyC", "c"), KeyPress{3, 0x2E}},
    {"CtrlWithALetterOfAnotherScript", withCtrl("KeyC", "\xD1\x81"), KeyPress{3, 0x2E}},  // Cyrillic es
    {"CtrlGoesByTheLetterOfTheLayout", withCtrl("KeyY", "z"), KeyPress{26, 0x2C}},
    // A capital goes by its letter too: Z and A, the ends of the alphabet.
    {"CtrlShiftGoesByTheCapitalOfTheLayout", BrowserKeyEvent{"KeyY", "Z", true, true, false, false, false},
     KeyPress{26, 0x2C}},
    {"AltShiftGoesByTheCapitalOfTheLayout", BrowserKeyEvent{"KeyQ", "A", true, false, true, false, false},
     KeyPress{0, 0x1E}},
    {"AltWithALetter", withAlt("KeyX", "x"), KeyPress{0, 0x2D}},
    {"AltWithEquals", withAlt("Equal", "="), KeyPress{0, 0x83}},
    {"CtrlWithADigitGivesNothing", withCtrl("Digit1", "1"), std::nullopt},
    {"KeypadDigitWithNumLock", BrowserKeyEvent{"Numpad4", "4", false, false, false, false, true}, typed('4')},
    {"KeypadDigitWithoutNumLock", plain("Numpad4", "ArrowLeft"), KeyPress{0, 0x4B}},
    {"KeyWithoutCodeGoesByItsName", plain("", "ArrowUp"), scanKey(kScanUp)},
    {"ModifierAloneGivesNothing", shifted("ShiftLeft", "Shift"), std::nullopt},
};

// Adds nothing to its base; it only carries the row. Its tests run as the suite Web/BrowserKeys,
// which keeps them apart from the plain TEST below that uses the name BrowserKeys without this
// fixture.
class BrowserKeys : public ::testing::TestWithParam<Case> {};

TEST_P(BrowserKeys, GiveThePcKeyPress) {
    const Case& c = GetParam();
    const auto press = browserKeyPress(c.event);
    // An ASSERT, not an EXPECT: it ends the test when only one side has a value, so the lines
    // below never read an empty wanted.
    ASSERT_EQ(press.has_value(), c.wanted.has_value());
    if (press) {
        // Field by field, so that a failure says whether the character or the scan code is wrong.
        EXPECT_EQ(press->character, c.wanted->character);
        EXPECT_EQ(press->scanCode, c.wanted->scanCode);
    }
}

// The function gives each test its row's name in place of a number, as in
// Web/BrowserKeys.GiveThePcKeyPress/KeypadEnter, so one row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Web, BrowserKeys, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The names that browsers give KeyboardEvent.code for the keys of a PC
// keyboard, as the UI Events code values list them.
TEST(BrowserKeys, EveryCodeIsABrowsersName) {
    // Written out here rather than taken from kBrowserCodes, so that a misspelt code there has
    // something to fail against. The elements are string_view, so std::find compares the text and
    // not addresses. Modifiers such as ShiftLeft are not in the list.
    const std::string_view kBrowserNames[] = {"Escape",
                                              "F1",
                                              "F2",
                                              "F3",
                                              "F4",
                                              "F5",
                                              "F6",
                                              "F7",
                                              "F8",
                                              "F9",
                                              "F10",
                                              "F11",
                                              "F12",
                                              "Backquote",
                                              "Digit1",
                                              "Digit2",
                                              "Digit3",
                                              "Digit4",
                                              "Digit5",
                                              "Digit6",
                                              "Digit7",
                                              "Digit8",
                                              "Digit9",
                                              "Digit0",
                                              "Minus",
                                              "Equal",
                                              "Backspace",
                                              "Tab",
                                              "KeyA",
                                              "KeyB",
                                              "KeyC",
                                              "KeyD",
                                              "KeyE",
                                              "KeyF",
                                              "KeyG",
                                              "KeyH",
                                              "KeyI",
                                              "KeyJ",
                                              "KeyK",
                                              "KeyL",
                                              "KeyM",
                                              "KeyN",
                                              "KeyO",
                                              "KeyP",
                                              "KeyQ",
                                              "KeyR",
                                              "KeyS",
                                              "KeyT",
                                              "KeyU",
                                              "KeyV",
                                              "KeyW",
                                              "KeyX",
                                              "KeyY",
                                              "KeyZ",
                                              "BracketLeft",
                                              "BracketRight",
                                              "Backslash",
                                              "Semicolon",
                                              "Quote",
                                              "Comma",
                                              "Period",
                                              "Slash",
                                              "Enter",
                                              "Space",
                                              "Insert",
                                              "Delete",
                                              "Home",
                                              "End",
                                              "PageUp",
                                              "PageDown",
                                              "ArrowUp",
                                              "ArrowDown",
                                              "ArrowLeft",
                                              "ArrowRight",
                                              "Numpad0",
                                              "Numpad1",
                                              "Numpad2",
                                              "Numpad3",
                                              "Numpad4",
                                              "Numpad5",
                                              "Numpad6",
                                              "Numpad7",
                                              "Numpad8",
                                              "Numpad9",
                                              "NumpadDecimal",
                                              "NumpadDivide",
                                              "NumpadMultiply",
                                              "NumpadSubtract",
                                              "NumpadAdd",
                                              "NumpadEnter"};
    // Goes one way only: a code in the table must be in the list, but a name in the list without a
    // table entry passes. A code added to the table may therefore need its name added above.
    // EXPECT lets the loop go on, so one run shows every wrong code.
    for (const BrowserCode& entry : kBrowserCodes) {
        EXPECT_NE(std::find(std::begin(kBrowserNames), std::end(kBrowserNames), entry.code), std::end(kBrowserNames))
            << entry.code << " is no browser's KeyboardEvent.code";
    }
}

// The same button number means different things on a pad with the standard layout and on a plain
// joystick: 12 is Up on the first and nothing on the second, and 9 is Start or nothing.
TEST(BrowserPads, StandardButtonsAndPlainJoysticks) {
    struct PadCase {
        bool standard;
        int button;
        std::optional<PadInput> wanted;
    };
    // Beside the buttons in use, the rows try standard buttons without a meaning, 4 and 16, and
    // the impossible -1, which must all give nothing.
    const PadCase cases[] = {
        {true, 12, PadInput::Up},   {true, 13, PadInput::Down}, {true, 14, PadInput::Left}, {true, 15, PadInput::Right},
        {true, 9, PadInput::Start}, {true, 8, PadInput::Back},  {true, 0, PadInput::A},     {true, 3, PadInput::Y},
        {true, 4, std::nullopt},    {true, 16, std::nullopt},   {false, 1, PadInput::B},    {false, 12, std::nullopt},
        {false, 9, std::nullopt},   {true, -1, std::nullopt},
    };
    for (const PadCase& c : cases) {
        // Compares optionals, so two empty ones are equal. The message names the button and the
        // kind of pad, since all rows share one test.
        EXPECT_EQ(browserPadInput(c.standard, c.button), c.wanted)
            << "button " << c.button << (c.standard ? " (standard)" : " (plain)");
    }
}

}  // namespace
}  // namespace quendrafel
