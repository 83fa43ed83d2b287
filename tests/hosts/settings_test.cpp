// The settings record: its text read and written, every bad text ignored with
// a warning and the defaults kept, and the key layout's translation.
#include "hosts/settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/picture_fit.hpp"

namespace quendrafel {
namespace {

// Player 2 gets moved keys while player 1's stay unset, so one record covers both written forms of
// a key line: four names, and the word game. A KeyLayout lists its keys as up, down, left, right.
Settings moved() {
    Settings settings;
    settings.fullscreen = true;
    settings.scaling = Scaling::Fit;
    settings.bothPlayers = true;
    settings.playerKeys[1] = KeyLayout{PcKey::W, PcKey::S, PcKey::A, PcKey::D};
    return settings;
}

TEST(Settings, TheWrittenTextReadsBackAndTheDefaultsAreTheGamesOwn) {
    for (const Settings& settings : {Settings{}, moved()}) {
        const SettingsRead read = readSettings(settingsText(settings));
        // gtest evaluates the streamed message just when the expectation fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(read.warnings.empty()) << read.warnings.front();
        EXPECT_EQ(read.settings, settings);
    }
    // Each searched text starts with a newline to tie it to the start of a line; a longer name
    // ending the same way would not match. It also means none of these settings may become the
    // first line of the text.
    const std::string text = settingsText(moved());
    EXPECT_NE(text.find("\nplayer2-keys = KeyW KeyS KeyA KeyD\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nplayer1-keys = game\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nscaling = fit\n"), std::string::npos) << text;
    EXPECT_EQ(readSettings("").settings, Settings{});
    // Comments, blanks, CR LF line ends and spaces around the parts.
    const SettingsRead read = readSettings("# mine\r\n\r\n  scaling=fit \r\n\tfullscreen =  yes\r\n");
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(read.settings.scaling, Scaling::Fit);
    EXPECT_TRUE(read.settings.fullscreen);
}

TEST(Settings, BadTextsAreIgnoredWithAWarningAndTheDefaultsKept) {
    struct Case {
        // Also picks the expected settings further down by comparing strings, so renaming a case
        // here without renaming it there changes what the test wants.
        std::string name;
        std::string text;
        std::string warning;  // part of the one warning
    };
    const std::vector<Case> cases{
        {"unknown name", "colour = green\n", "line 1: there is no setting 'colour'"},
        {"bad yes or no", "fullscreen = maybe\n", "line 1: fullscreen is yes or no, not 'maybe'"},
        {"bad scaling", "\nscaling = huge\n", "line 2: scaling is whole or fit, not 'huge'"},
        {"no equals", "fullscreen\n", "is not name = value"},
        {"a key that is none", "player2-keys = KeyW KeyS KeyA Banana\n", "names no key 'Banana'"},
        {"three keys", "player2-keys = KeyW KeyS KeyA\n", "is four keys"},
        {"five keys", "player2-keys = KeyW KeyS KeyA KeyD KeyQ\n", "not more"},
        {"a key twice", "player1-keys = KeyI KeyK KeyJ KeyI\n", "names KeyI twice"},
        {"the pause key", "player1-keys = KeyI KeyK KeyJ KeyP\n", "cannot use KeyP"},
        {"Escape", "player1-keys = Escape KeyK KeyJ KeyL\n", "cannot use Escape"},
        // Player 2 on W A S D takes player 1's nothing, but player 1 on
        // them takes player 2's S.
        {"the other player's key", "player1-keys = KeyW KeyS KeyA KeyD\n", "KeyS would be both players' key"},
        {"both on one key", "player1-keys = KeyI KeyK KeyJ KeyL\nplayer2-keys = KeyW KeyS KeyA KeyI\n",
         "line 2: player2-keys: KeyI would be both players' key"},
        {"given twice", "scaling = whole\nscaling = fit\n", "line 2: scaling again"},
        {"huge", std::string(kLargestSettingsText + 1, '#'), "more than 65536: not read"},
        {"binary", std::string("scaling = fit\n\0\x01\xff", 17), "byte 14 is no text"},
        {"UTF-8", "scaling = f\xc3\xaft\n", "byte 11 is no text"},
    };
    for (const Case& c : cases) {
        const SettingsRead read = readSettings(c.text);
        // Stops the test here when there is no warning, since warnings[0] below would then read
        // past the end.
        ASSERT_EQ(read.warnings.size(), 1U) << c.name;
        EXPECT_NE(read.warnings[0].find(c.warning), std::string::npos) << c.name << ": " << read.warnings[0];
        // Starts from the defaults. The binary and UTF-8 cases keep them too: one bad byte drops
        // the whole text, even a good line before it.
        Settings wanted;
        // Good lines beside a bad one still count.
        if (c.name == "both on one key") {
            wanted.playerKeys[0] = KeyLayout{PcKey::I, PcKey::K, PcKey::J, PcKey::L};
        }
        if (c.name == "given twice") {
            // The first value given stands; the repeat is refused, not taken as a correction.
            wanted.scaling = Scaling::Whole;
        }
        EXPECT_EQ(read.settings, wanted) << c.name;
    }
    // A bad line leaves the good ones around it in force.
    const SettingsRead read = readSettings("scaling = fit\nwhat = ever\nfullscreen = yes\n");
    EXPECT_EQ(read.warnings.size(), 1U);
    EXPECT_EQ(read.settings.scaling, Scaling::Fit);
    EXPECT_TRUE(read.settings.fullscreen);
}

// applySetting returns the warning as text, and an empty text means the setting was taken.
TEST(Settings, ApplyingOneSettingChangesNothingWhenItIsBad) {
    Settings settings = moved();
    EXPECT_EQ(applySetting(settings, "scaling", "whole"), "");
    EXPECT_EQ(settings.scaling, Scaling::Whole);
    // Copied after the good change, so the comparison below shows that the three refused ones left
    // no trace, not even a partly filled key layout.
    const Settings before = settings;
    EXPECT_NE(applySetting(settings, "scaling", "wide"), "");
    EXPECT_NE(applySetting(settings, "player1-keys", "KeyW KeyI KeyJ KeyK"), "");  // player 2's W
    EXPECT_NE(applySetting(settings, "sound", "on"), "");
    EXPECT_EQ(settings, before);
    // The word game takes a layout away again: the optional becomes empty, which is different from
    // a layout holding the game's own keys.
    EXPECT_EQ(applySetting(settings, "player2-keys", "game"), "");
    EXPECT_FALSE(settings.playerKeys[1]);
}

TEST(Settings, MovedKeysGiveThePlayersGameKeysAndTheGamesOwnKeysNothingTranslated) {
    Settings settings;
    // With no layout set there is no translation at all, even for keys the game itself uses; the
    // caller gets nothing back and passes the key on as it is.
    for (const PcKey key : {PcKey::S, PcKey::X, PcKey::Up, PcKey::W, PcKey::A}) {
        EXPECT_FALSE(translatedKey(settings, key)) << keyName(key);
    }
    settings.playerKeys[1] = KeyLayout{PcKey::W, PcKey::S, PcKey::A, PcKey::D};
    settings.playerKeys[0] = KeyLayout{PcKey::Keypad8, PcKey::Keypad5, PcKey::Keypad4, PcKey::Keypad6};
    struct Case {
        PcKey key;
        KeyPress game;
    };
    // Position in the layout decides the result. Keypad4 is third in player 1's layout, so it
    // becomes the left arrow's scan code; A is third in player 2's, so it becomes 'y'.
    const std::vector<Case> cases{
        {PcKey::W, characterKey('s')},        {PcKey::S, characterKey('x')},
        {PcKey::A, characterKey('y')},        {PcKey::D, characterKey('c')},
        {PcKey::Keypad8, scanKey(kScanUp)},   {PcKey::Keypad5, scanKey(kScanDown)},
        {PcKey::Keypad4, scanKey(kScanLeft)}, {PcKey::Keypad6, scanKey(kScanRight)},
    };
    for (const Case& c : cases) {
        const auto got = translatedKey(settings, c.key);
        ASSERT_TRUE(got) << keyName(c.key);
        // Both halves of the key press are compared, because player 2's keys are told by character
        // and player 1's by scan code.
        EXPECT_EQ(got->character, c.game.character) << keyName(c.key);
        EXPECT_EQ(got->scanCode, c.game.scanCode) << keyName(c.key);
    }
    // Keys in no layout go their own way.
    EXPECT_FALSE(translatedKey(settings, PcKey::X));
    EXPECT_FALSE(translatedKey(settings, PcKey::Up));
}

TEST(Settings, EveryKeyHasANameThatNamesIt) {
    // Casting the counter to PcKey needs the enumerators to run from 0 to kPcKeyCount - 1 without
    // gaps.
    for (std::size_t k = 0; k < kPcKeyCount; ++k) {
        const auto key = static_cast<PcKey>(k);
        ASSERT_FALSE(keyName(key).empty()) << k;
        // The round trip also shows that names are unique: if two keys shared one, the lookup
        // could return just one of them and the other would fail.
        EXPECT_EQ(keyOfName(keyName(key)), key);
    }
}

TEST(PictureFit, WholeAndFitInTheUsualScreens) {
    struct Case {
        int width;
        int height;
        Scaling scaling;
        PictureFit fit;
    };
    // Worked for 1366 x 768: whole scaling takes the smaller of 1366 / 640 = 2 and 768 / 480 = 1,
    // giving 640 x 480 with margins (1366 - 640) / 2 = 363 and (768 - 480) / 2 = 144. Fit uses the
    // full height, so the width is 768 * 4 / 3 = 1024 and the left margin 171. The last number is
    // the scale rounded up: 1024 / 640 = 1.6 gives 2, and 2880 / 640 = 4.5 gives 5.
    const std::vector<Case> cases{
        {1366, 768, Scaling::Whole, {640, 480, 363, 144, 1}},
        {1366, 768, Scaling::Fit, {1024, 768, 171, 0, 2}},
        {1920, 1080, Scaling::Whole, {1280, 960, 320, 60, 2}},
        {1920, 1080, Scaling::Fit, {1440, 1080, 240, 0, 3}},
        {3840, 2160, Scaling::Fit, {2880, 2160, 480, 0, 5}},
        {1280, 960, Scaling::Fit, {1280, 960, 0, 0, 2}},
        // Never smaller than the picture itself.
        {600, 400, Scaling::Fit, {640, 480, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const PictureFit got = fitPicture(c.width, c.height, c.scaling);
        EXPECT_EQ(got.width, c.fit.width) << c.width << "x" << c.height;
        EXPECT_EQ(got.height, c.fit.height) << c.width << "x" << c.height;
        EXPECT_EQ(got.left, c.fit.left) << c.width << "x" << c.height;
        EXPECT_EQ(got.top, c.fit.top) << c.width << "x" << c.height;
        EXPECT_EQ(got.wholeScale, c.fit.wholeScale) << c.width << "x" << c.height;
        // Holds the 4:3 shape exactly in whole numbers, for example 1024 * 3 = 768 * 4, with no
        // rounding allowed.
        EXPECT_EQ(got.width * 3, got.height * 4);
    }
}

}  // namespace
}  // namespace quendrafel
