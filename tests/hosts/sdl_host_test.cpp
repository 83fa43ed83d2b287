// The window host's event handling, on SDL's dummy video driver: no display
// needed, and events are pushed into SDL's queue as the OS would deliver them.
#include "hosts/sdl_host.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/virtual_pad.hpp"

namespace quendrafel {
namespace {

class Recorder final : public KeySink {
public:
    void acceptKey(KeyPress key) override { keys.push_back({key.character, key.scanCode}); }
    std::vector<std::array<int, 2>> keys;
};

class SdlHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The dummy display's window never has the keyboard, and SDL passes
        // pad events only to a window that has it, or when told otherwise.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        // F12's pictures go to a folder that cannot be made: none is saved.
        setenv("XDG_PICTURES_DIR", "/proc/quendrafel-pictures", 1);
    }

    static void pushKeyDown(SDL_Keycode key, std::uint16_t modifiers = 0, bool repeat = false) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        event.key.keysym.mod = modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static void pushKeyUp(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static void pushText(const char* utf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static void pushFocusLost() {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static void pushQuit() {
        SDL_Event event{};
        event.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    std::vector<std::array<int, 2>> collect() {
        Recorder recorder;
        host.collectKeys(recorder);
        return recorder.keys;
    }

    // What the host of the next test opens with.
    static inline Settings hostSettings;
    SdlHost host{hostSettings};
};

// Player 2 on W A S D, player 1 on the keypad's 8 4 5 6.
class SdlHostMovedKeysTest : public SdlHostTest {
protected:
    static void SetUpTestSuite() {
        SdlHostTest::SetUpTestSuite();
        hostSettings.playerKeys[1] = KeyLayout{PcKey::W, PcKey::S, PcKey::A, PcKey::D};
        hostSettings.playerKeys[0] = KeyLayout{PcKey::Keypad8, PcKey::Keypad5, PcKey::Keypad4, PcKey::Keypad6};
    }
    static void TearDownTestSuite() { hostSettings = {}; }
};

// A moved key gives its player's game key, its text dropped; with Shift,
// Ctrl or Alt, and for keys in no layout, the keys are as ever.
TEST_F(SdlHostMovedKeysTest, MovedKeysGiveTheGamesKeysAndTheirTextIsDropped) {
    pushKeyDown(SDLK_w);
    pushText("w");
    pushKeyDown(SDLK_a);
    pushText("a");
    pushKeyDown(SDLK_KP_8);
    pushText("8");
    pushKeyDown(SDLK_x);  // player 2's own down, in no layout
    pushText("x");
    pushKeyDown(SDLK_w, KMOD_LSHIFT);
    pushText("W");
    pushKeyDown(SDLK_p);
    pushText("p");
    const std::vector<std::array<int, 2>> expected = {{'s', 0}, {'y', 0}, {0, 72}, {'x', 0}, {'W', 0}, {'p', 0}};
    EXPECT_EQ(collect(), expected);
}

TEST_F(SdlHostTest, KeysArriveInOrderAsPcKeys) {
    // A letter comes as key-down and text, as SDL sends it; only the text counts.
    pushKeyDown(SDLK_a);
    pushText("a");
    pushKeyDown(SDLK_RIGHT);
    pushText("\xC3\xA4Z");             // "äZ"
    pushKeyDown(SDLK_RIGHT, 0, true);  // the OS's key repeat, which the host makes itself
    pushKeyDown(SDLK_c, KMOD_LCTRL);
    pushKeyDown(SDLK_RETURN, KMOD_LALT);  // Alt+Enter is the window's
    pushKeyDown(SDLK_RETURN);
    pushKeyDown(SDLK_F1);
    pushKeyDown(SDLK_ESCAPE);
    const std::vector<std::array<int, 2>> expected = {{97, 0}, {0, 77},  {132, 0}, {90, 0},
                                                      {3, 46}, {13, 28}, {0, 59},  {27, 1}};
    EXPECT_EQ(collect(), expected);
    EXPECT_TRUE(collect().empty());
    EXPECT_FALSE(host.quitRequested());
}

// SDL sends the plain key's text even with Ctrl or Alt held; the PC gives the
// modified key's own code instead. AltGr's characters are text of their own.
TEST_F(SdlHostTest, ModifiedKeysGiveTheirPcCodesAndNotTheirText) {
    pushKeyDown(SDLK_c, KMOD_LALT);
    pushText("c");
    pushKeyDown(SDLK_p, KMOD_LALT | KMOD_LSHIFT);
    pushText("P");
    pushKeyDown(SDLK_LEFT, KMOD_LCTRL);
    pushKeyDown(SDLK_LEFTBRACKET, KMOD_RCTRL);
    pushKeyDown(SDLK_q, KMOD_RALT);  // AltGr+Q on a German layout
    pushText("@");
    pushKeyDown(SDLK_e, KMOD_RALT);  // AltGr+E: the euro sign, not in the code page
    pushText("\xE2\x82\xAC");
    pushKeyDown(SDLK_1, KMOD_LCTRL);  // no PC code, and its text is held back
    pushText("1");
    pushKeyDown(SDLK_KP_4);  // NumLock off
    pushKeyDown(SDLK_KP_4, KMOD_NUM);
    pushText("4");
    pushKeyDown(SDLK_s);  // the next key-down ends the held modifiers' say
    pushText("s");
    const std::vector<std::array<int, 2>> expected = {{0, 46}, {0, 25}, {0, 115}, {27, 26},
                                                      {64, 0}, {0, 75}, {52, 0},  {115, 0}};
    EXPECT_EQ(collect(), expected);
}

// Shift's and the keypad's characters are no AltGr characters: with Ctrl or
// Alt the PC gives its own code, or nothing.
TEST_F(SdlHostTest, CtrlOrAltWithShiftOrTheKeypadGiveThePcsCodeNotTheText) {
    struct Case {
        SDL_Keycode key;
        std::uint16_t modifiers;
        const char* text;
        std::vector<std::array<int, 2>> expected;
    };
    const Case cases[] = {
        {SDLK_1, KMOD_LALT | KMOD_LSHIFT, "!", {{0, 120}}},
        {SDLK_1, KMOD_LCTRL | KMOD_LSHIFT, "!", {}},
        {SDLK_6, KMOD_LALT | KMOD_LSHIFT, "^", {{0, 125}}},
        {SDLK_LEFTBRACKET, KMOD_LALT | KMOD_LSHIFT, "{", {{0, 26}}},
        {SDLK_SLASH, KMOD_LALT | KMOD_LSHIFT, "?", {{0, 53}}},
        {SDLK_QUOTE, KMOD_LCTRL | KMOD_LSHIFT, "\"", {}},
        {SDLK_EQUALS, KMOD_LCTRL | KMOD_LSHIFT, "+", {}},
        {SDLK_KP_DIVIDE, KMOD_LCTRL, "/", {{0, 149}}},
        {SDLK_KP_MULTIPLY, KMOD_LALT, "*", {{0, 55}}},
        {SDLK_KP_MINUS, KMOD_LCTRL, "-", {{0, 142}}},
        {SDLK_KP_PLUS, KMOD_LALT, "+", {{0, 78}}},
        {SDLK_KP_8, KMOD_LALT | KMOD_NUM, "8", {}},
        {SDLK_KP_PERIOD, KMOD_LCTRL | KMOD_NUM, ".", {{0, 147}}},
        // AltGr's own characters stay: X's right Alt, Windows' left Ctrl
        // with right Alt, SDL's mode key.
        {SDLK_q, KMOD_RALT, "@", {{64, 0}}},
        {SDLK_q, KMOD_RALT | KMOD_LCTRL, "@", {{64, 0}}},
        {SDLK_7, KMOD_RALT | KMOD_LSHIFT, "{", {{123, 0}}},
        {SDLK_q, KMOD_MODE, "@", {{64, 0}}},
        {SDLK_c, KMOD_RALT, "c", {{0, 46}}},  // right Alt without a character of its own is Alt
    };
    for (const Case& c : cases) {
        pushKeyDown(c.key, c.modifiers);
        pushText(c.text);
        EXPECT_EQ(collect(), c.expected) << SDL_GetKeyName(c.key) << " with modifiers " << c.modifiers;
    }
}

// A held key repeats from the host's clock at the PC's rate; the desktop's
// repeats are dropped, and the key's release ends it.
TEST_F(SdlHostTest, AHeldKeyRepeatsAsOnAPc) {
    pushKeyDown(SDLK_c);
    pushText("c");
    const std::uint64_t pressed_us = host.now_us();
    EXPECT_EQ(collect(), (std::vector<std::array<int, 2>>{{99, 0}}));
    pushKeyDown(SDLK_c, 0, true);
    pushText("c");
    EXPECT_TRUE(collect().empty()) << "the desktop's repeat counts";
    host.waitForInput(pressed_us + 5 * kTypematicDelay_us);
    const std::uint64_t woke_us = host.now_us();
    EXPECT_GE(woke_us - pressed_us, kTypematicDelay_us - 50000) << "repeated before the PC's delay";
    EXPECT_LT(woke_us - pressed_us, 4 * kTypematicDelay_us) << "the wait did not end with the repeat";
    EXPECT_EQ(collect(), (std::vector<std::array<int, 2>>{{99, 0}}));
    pushKeyUp(SDLK_c);
    host.sleepUntil(host.now_us() + 3 * kTypematicPeriod_us);
    EXPECT_TRUE(collect().empty()) << "repeats after the release";
}

// Most desktops repeat a held key themselves, some not at all (or the
// player turned it off): the host's own repeats come without any event. A
// key held before it and let go meanwhile (the other player's) leaves it
// repeating: only its own release ends it.
TEST_F(SdlHostTest, AHeldKeyRepeatsWhatItsPressGaveWithoutTheDesktopsRepeats) {
    struct Case {
        const char* what;
        SDL_Keycode key;
        std::uint16_t modifiers;
        const char* text;
        std::array<int, 2> repeat;
    };
    const Case cases[] = {
        {"a letter", SDLK_c, 0, "c", {99, 0}},
        {"a cursor key", SDLK_RIGHT, 0, nullptr, {0, 77}},
        // AltGr's character took the place of Alt+Q's PC code.
        {"AltGr+Q", SDLK_q, KMOD_RALT, "@", {64, 0}},
    };
    for (const Case& c : cases) {
        pushKeyDown(SDLK_LSHIFT);
        pushKeyDown(c.key, c.modifiers);
        if (c.text != nullptr) {
            pushText(c.text);
        }
        pushKeyUp(SDLK_LSHIFT);
        const std::uint64_t pressed_us = host.now_us();
        EXPECT_EQ(collect(), (std::vector<std::array<int, 2>>{c.repeat})) << c.what;
        host.sleepUntil(pressed_us + kTypematicDelay_us + kTypematicPeriod_us / 2);
        const std::vector<std::array<int, 2>> repeats = collect();
        EXPECT_FALSE(repeats.empty()) << c.what << " held did not repeat";
        for (const std::array<int, 2>& key : repeats) {
            EXPECT_EQ(key, c.repeat) << c.what << " held";
        }
        pushKeyUp(c.key);
        collect();
    }
}

// Whatever takes the keyboard from the game ends the held key's repeat: the
// window losing the focus (the key's release goes elsewhere), and the
// window's own keys, as any other key does.
TEST_F(SdlHostTest, TheFocusLostAndTheWindowsKeysEndAHeldKeysRepeat) {
    struct Case {
        const char* what;
        void (*interrupt)();
    };
    const Case cases[] = {
        {"the focus lost", [] { pushFocusLost(); }},
        {"F12", [] { pushKeyDown(SDLK_F12); }},
        {"Alt+Enter", [] { pushKeyDown(SDLK_RETURN, KMOD_LALT); }},
    };
    for (const Case& c : cases) {
        pushKeyDown(SDLK_RIGHT);
        const std::uint64_t pressed_us = host.now_us();
        EXPECT_EQ(collect(), (std::vector<std::array<int, 2>>{{0, 77}})) << c.what;
        c.interrupt();
        host.sleepUntil(pressed_us + kTypematicDelay_us + kTypematicPeriod_us);
        EXPECT_TRUE(collect().empty()) << "Right repeated after " << c.what;
        pushKeyUp(SDLK_RIGHT);
    }
}

TEST_F(SdlHostTest, QuitEventIsRemembered) {
    pushQuit();
    EXPECT_TRUE(collect().empty());
    EXPECT_TRUE(host.quitRequested());
    EXPECT_TRUE(host.quitRequested());
}

TEST_F(SdlHostTest, WaitingForInputEndsWithAKeyOrAQuit) {
    // Without a deadline these calls could only return because of the event.
    pushText("x");
    host.waitForInput(UINT64_MAX);
    const std::vector<std::array<int, 2>> x = {{120, 0}};
    EXPECT_EQ(collect(), x);
    pushQuit();
    host.waitForInput(UINT64_MAX);
    EXPECT_TRUE(host.quitRequested());
}

TEST_F(SdlHostTest, WaitsReachTheirDeadlineAndKeepKeys) {
    pushKeyDown(SDLK_UP);
    const std::uint64_t sleep_end_us = host.now_us() + 30000;
    host.sleepUntil(sleep_end_us);
    EXPECT_GE(host.now_us(), sleep_end_us);
    pushKeyDown(SDLK_DOWN);
    const std::vector<std::array<int, 2>> keys = {{0, 72}, {0, 80}};
    EXPECT_EQ(collect(), keys);
    const std::uint64_t idle_end_us = host.now_us() + 5000;
    host.waitForInput(idle_end_us);
    EXPECT_GE(host.now_us(), idle_end_us);
}

// What the window shows, read back from SDL's software renderer: one 32-bit
// pixel each, 640 x 480 at scale 1 on the dummy display.
std::vector<std::uint32_t> windowPixels() {
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 100 && window == nullptr; ++id) {
        window = SDL_GetWindowFromID(id);
    }
    EXPECT_NE(window, nullptr);
    SDL_Renderer* renderer = window != nullptr ? SDL_GetRenderer(window) : nullptr;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0x12345678U);
    if (renderer == nullptr) {
        ADD_FAILURE() << "no renderer: " << SDL_GetError();
        return pixels;
    }
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    EXPECT_EQ(width, kScreenWidth);
    EXPECT_EQ(height, kScreenHeight);
    const SDL_Rect all{0, 0, kScreenWidth, kScreenHeight};
    EXPECT_EQ(SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                   kScreenWidth * static_cast<int>(sizeof(std::uint32_t))),
              0)
        << SDL_GetError();
    return pixels;
}

// The pixels that differ from the one-bit picture (white for 1, black for 0),
// as "x,y" of the first few.
std::string differences(const std::vector<std::uint32_t>& shown, const std::vector<std::uint8_t>& bits) {
    std::string found;
    int count = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const bool one = ((bits[static_cast<std::size_t>(y * kScreenRowBytes + x / 8)] >> (7 - x % 8)) & 1) != 0;
            const std::uint32_t want = one ? 0xFFFFFFFFU : 0xFF000000U;
            if (shown[static_cast<std::size_t>(y * kScreenWidth + x)] != want && count++ < 5) {
                found += std::to_string(x) + "," + std::to_string(y) + " ";
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ, first at " + found;
}

TEST_F(SdlHostTest, TheWindowShowsThePicturePixelForPixel) {
    ASSERT_TRUE(host.drawsChangedRowsOnly());  // SDL's software renderer keeps its picture
    // Bytes that read differently in either bit order, different in every row.
    std::vector<std::uint8_t> bits(kScreenBytes);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<std::uint8_t>((i * 37 + i / kScreenRowBytes) | 0x01);
    }
    host.present(Picture{bits.data(), 0, kScreenHeight - 1});
    EXPECT_EQ(differences(windowPixels(), bits), "");
    // Only a few rows change: the others must stay as they were shown.
    for (int y = 200; y <= 215; ++y) {
        for (int b = 10; b < 13; ++b) {
            bits[static_cast<std::size_t>(y * kScreenRowBytes + b)] ^= 0xF0;
        }
    }
    bits[static_cast<std::size_t>(kScreenBytes - 1)] = 0x01;  // the bottom right pixel alone
    host.present(Picture{bits.data(), 200, 215});
    host.present(Picture{bits.data(), kScreenHeight - 1, kScreenHeight - 1});
    EXPECT_EQ(differences(windowPixels(), bits), "");
}

TEST_F(SdlHostTest, PicturesAndKeysAfterTheDisplayClosed) {
    std::vector<std::uint8_t> bits(kScreenBytes, 0xA5);
    host.present(Picture{bits.data(), 0, kScreenHeight - 1});
    host.present(Picture{bits.data(), kScreenHeight, -1});  // nothing changed
    host.closeDisplay();
    host.present(Picture{bits.data(), 0, kScreenHeight - 1});  // ignored, not a crash
    host.closeDisplay();
    pushKeyDown(SDLK_LEFT);
    const std::vector<std::array<int, 2>> left = {{0, 75}};
    EXPECT_EQ(collect(), left);
}

// A pad that SDL takes for a real one: a game controller with SDL's own
// mapping for virtual pads, or a joystick that SDL has no mapping for.
class VirtualPad {
public:
    VirtualPad(const char* name, bool controller) {
        const int index = testing::attachVirtualPad(name, controller);
        EXPECT_GE(index, 0) << SDL_GetError();
        EXPECT_EQ(SDL_IsGameController(index) == SDL_TRUE, controller);
        // The host opens it too; this handle only sets its state.
        joystick_ = SDL_JoystickOpen(index);
        EXPECT_NE(joystick_, nullptr) << SDL_GetError();
        id_ = SDL_JoystickInstanceID(joystick_);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void unplug() {
        if (joystick_ != nullptr) {
            SDL_JoystickClose(joystick_);
            joystick_ = nullptr;
            SDL_JoystickDetachVirtual(deviceIndex());
        }
    }
    void button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
    void axis(int axis, std::int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
    void hat(std::uint8_t value) { SDL_JoystickSetVirtualHat(joystick_, 0, value); }

private:
    int deviceIndex() const {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
                return i;
            }
        }
        return -1;
    }

    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

using Keys = std::vector<std::array<int, 2>>;

class SdlPadTest : public SdlHostTest {
protected:
    // Presses and lets go, with a look at the pads between, as a player's
    // thumb would; returns the keys that came.
    Keys tap(VirtualPad& pad, int button) {
        pad.button(button, true);
        Keys keys = collect();
        pad.button(button, false);
        const Keys after = collect();
        keys.insert(keys.end(), after.begin(), after.end());
        return keys;
    }
};

const Keys kLeft1{{0, 75}};
const Keys kUp1{{0, 72}};
const Keys kLeft2{{'y', 0}};
const Keys kBlank{{' ', 0}};

TEST_F(SdlPadTest, EachPadIsAKeyboardForItsPlayer) {
    VirtualPad one("Pad one", true);
    VirtualPad two("Pad two", true);
    EXPECT_TRUE(collect().empty());  // plugging in gives no key
    EXPECT_EQ(tap(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT), kLeft1);
    EXPECT_EQ(tap(two, SDL_CONTROLLER_BUTTON_DPAD_LEFT), kLeft2);
    EXPECT_EQ(tap(two, SDL_CONTROLLER_BUTTON_DPAD_UP), (Keys{{'s', 0}}));
    EXPECT_EQ(tap(one, SDL_CONTROLLER_BUTTON_START), (Keys{{'p', 0}}));
    EXPECT_EQ(tap(two, SDL_CONTROLLER_BUTTON_A), kBlank);
    EXPECT_EQ(tap(one, SDL_CONTROLLER_BUTTON_Y), kBlank);
    EXPECT_EQ(tap(two, SDL_CONTROLLER_BUTTON_BACK), (Keys{{27, 1}}));
    EXPECT_TRUE(tap(one, SDL_CONTROLLER_BUTTON_LEFTSHOULDER).empty());
    EXPECT_TRUE(tap(one, SDL_CONTROLLER_BUTTON_GUIDE).empty());

    // The stick: one key for a push held to one side, another once it came back.
    one.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    EXPECT_EQ(collect(), kLeft1);
    one.axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
    EXPECT_TRUE(collect().empty());
    one.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_TRUE(collect().empty());
    one.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    EXPECT_EQ(collect(), kLeft1);
    two.axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    EXPECT_EQ(collect(), (Keys{{'x', 0}}));
    // The right stick and the triggers give nothing.
    one.axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    one.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    EXPECT_TRUE(collect().empty());
}

TEST_F(SdlPadTest, APadPluggedInAgainIsItsPlayerAgainAndAThirdWaits) {
    auto one = std::make_unique<VirtualPad>("Pad one", true);
    VirtualPad two("Pad two", true);
    VirtualPad three("Pad three", true);
    collect();
    EXPECT_TRUE(tap(three, SDL_CONTROLLER_BUTTON_DPAD_LEFT).empty());
    one.reset();
    collect();
    // Pad three now plays player 1, until pad one is back and pad three goes.
    EXPECT_EQ(tap(three, SDL_CONTROLLER_BUTTON_DPAD_UP), kUp1);
    one = std::make_unique<VirtualPad>("Pad one", true);
    collect();
    EXPECT_TRUE(tap(*one, SDL_CONTROLLER_BUTTON_DPAD_UP).empty());
    three.unplug();
    collect();
    EXPECT_EQ(tap(*one, SDL_CONTROLLER_BUTTON_DPAD_UP), kUp1);
    EXPECT_EQ(tap(two, SDL_CONTROLLER_BUTTON_DPAD_LEFT), kLeft2);
}

TEST_F(SdlPadTest, AWaitEndsWithAPadPressOrAKeyWhileAPadIsPluggedIn) {
    VirtualPad pad("Pad", true);
    collect();
    // Without a deadline these calls could only return because of the input.
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    host.waitForInput(UINT64_MAX);
    EXPECT_EQ(collect(), kBlank);
    pushKeyDown(SDLK_UP);
    host.waitForInput(UINT64_MAX);
    EXPECT_EQ(collect(), kUp1);
    const std::uint64_t idle_end_us = host.now_us() + 20000;
    host.waitForInput(idle_end_us);
    EXPECT_GE(host.now_us(), idle_end_us);
}

TEST_F(SdlPadTest, AJoystickWithoutAMappingPlaysToo) {
    VirtualPad stick("Plain stick", false);
    VirtualPad pad("Pad", true);
    collect();
    stick.hat(SDL_HAT_LEFT);
    EXPECT_EQ(collect(), kLeft1);
    stick.hat(SDL_HAT_LEFTUP);  // leaning on into the diagonal
    EXPECT_EQ(collect(), kUp1);
    stick.hat(SDL_HAT_CENTERED);
    EXPECT_TRUE(collect().empty());
    stick.axis(0, 32767);
    EXPECT_EQ(collect(), (Keys{{0, 77}}));
    stick.axis(0, 32000);
    EXPECT_TRUE(collect().empty());
    stick.axis(1, 32767);
    EXPECT_EQ(collect(), (Keys{{0, 80}}));
    EXPECT_EQ(tap(stick, 0), kBlank);
    EXPECT_EQ(tap(stick, 3), kBlank);
    EXPECT_EQ(tap(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT), kLeft2);
}

}  // namespace
}  // namespace quendrafel
