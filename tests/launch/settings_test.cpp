// The settings file as the launcher reads it: its warnings, the command
// line's settings over it, and the file never written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launch/campaign.hpp"
#include "launch/launch.hpp"
#include "storage/scratch_folder.hpp"
#include "storage/whole_file.hpp"

namespace quendrafel::launch {
namespace {

namespace fs = std::filesystem;

// What one call of chooseSettings gives back by three routes: its return value, its warning
// callback and its error argument.
struct Chosen {
    Settings settings;
    std::vector<std::string> warnings;
    std::string error;
};

// Runs the real parser first, so a test's arguments must be a good line by themselves;
// chosen.error then holds only what chooseSettings found. The check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
Chosen choose(const fs::path& file, const std::vector<std::string_view>& args) {
    const ParsedCommandLine parsed = parseCommandLine(args);
    EXPECT_EQ(parsed.error, "");
    Chosen chosen;
    chosen.settings = chooseSettings(
        file, parsed.options, [&](const std::string& line) { chosen.warnings.push_back(line); }, chosen.error);
    return chosen;
}

// Binary mode keeps line ends and zero bytes as given, which the later byte-for-byte comparisons
// need. The stream is a temporary, closed at the end of the statement, so the text is in the file
// before anyone reads it.
void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

TEST(SettingsFile, TheFilesSettingsWithTheCommandLinesOverThemForOneRun) {
    const ScratchFolder scratch("settings");
    const fs::path file = scratch.path() / "settings";
    const std::string text = "fullscreen = no\nscaling = fit\nplayer2-keys = KeyW KeyS KeyA KeyD\n";
    write(file, text);
    // Taken after the write and before the first read, so any later change of the time comes from
    // the code under test.
    const auto written = fs::last_write_time(file);

    const Chosen plain = choose(file, {});
    EXPECT_TRUE(plain.warnings.empty());
    EXPECT_EQ(plain.settings.scaling, Scaling::Fit);
    EXPECT_FALSE(plain.settings.fullscreen);
    // The array counts from 0, so index 1 is player 2, whose keys the file sets.
    EXPECT_TRUE(plain.settings.playerKeys[1]);

    // Every value in the file is overridden here: no becomes yes, fit becomes whole, and the keys
    // W S A D give way to "game", which leaves player 2 no keys of their own.
    const Chosen given =
        choose(file, {"--fullscreen", "--scaling", "whole", "--both-players", "--setting", "player2-keys=game"});
    EXPECT_EQ(given.error, "");
    EXPECT_TRUE(given.settings.fullscreen);
    EXPECT_EQ(given.settings.scaling, Scaling::Whole);
    EXPECT_TRUE(given.settings.bothPlayers);
    EXPECT_FALSE(given.settings.playerKeys[1]);

    // An option that cannot go with the file: player 1 on W A S D while the
    // file keeps player 2 there.
    const Chosen clash = choose(file, {"--setting=player1-keys=KeyW KeyS KeyA KeyD"});
    EXPECT_NE(clash.error.find("both players' key"), std::string::npos) << clash.error;

    // Read, never written: the file is as the player left it.
    EXPECT_EQ(readWholeFile(file), text);
    // Rewriting the same bytes would pass the text comparison, so the time is compared as well.
    EXPECT_EQ(fs::last_write_time(file), written);
}

TEST(SettingsFile, AMissingOrBadFileKeepsTheDefaultsAndABadOneIsToldAndLeftAlone) {
    const ScratchFolder scratch("settings");
    // A missing file is the ordinary case: defaults and no warning, unlike a file that is there
    // but unreadable as settings.
    EXPECT_EQ(choose(scratch.path() / "none", {}).settings, Settings{});
    EXPECT_TRUE(choose(scratch.path() / "none", {}).warnings.empty());
    EXPECT_FALSE(fs::exists(scratch.path() / "none"));  // not made either

    struct Case {
        std::string name;
        std::string text;
        std::string warning;
    };
    // The huge text is 1 << 20 = 1048576 bytes against a limit of 65536. The binary one needs its
    // length, 9, because it ends in zero bytes, and its literal is split after \x7f because the E
    // would otherwise be read as another hex digit.
    const std::vector<Case> cases{
        {"unknown", "volume = 11\n", ": line 1: there is no setting 'volume'"},
        {"huge", std::string(1 << 20, 'x'), "1048576 bytes, more than 65536"},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0",
                     9),
         "byte 0 is no text"},
    };
    for (const Case& c : cases) {
        const fs::path file = scratch.path() / c.name;
        write(file, c.text);
        const Chosen chosen = choose(file, {});
        // An ASSERT, since the lines below index the first warning.
        ASSERT_EQ(chosen.warnings.size(), 1U) << c.name;
        // rfind with position 0 matches only at the start, so the warning has to begin with the
        // file's path.
        EXPECT_EQ(chosen.warnings[0].rfind(file.string(), 0), 0U) << chosen.warnings[0];
        EXPECT_NE(chosen.warnings[0].find(c.warning), std::string::npos) << chosen.warnings[0];
        EXPECT_EQ(chosen.settings, Settings{}) << c.name;
        EXPECT_EQ(readWholeFile(file), c.text) << c.name;
    }
    // A folder in the file's place.
    fs::create_directory(scratch.path() / "folder");
    const Chosen folder = choose(scratch.path() / "folder", {});
    ASSERT_EQ(folder.warnings.size(), 1U);
    EXPECT_NE(folder.warnings[0].find("not a regular file"), std::string::npos);
}

// The two values are passed in, so the test need not touch the environment. A relative first path
// is ignored, as the XDG rules ask, and with neither value there is no place at all, told by an
// empty path.
TEST(SettingsFile, ItsPlaceFollowsXdgConfigHome) {
    EXPECT_EQ(settingsFile("/conf", "/home/me"), fs::path("/conf/quendrafel/settings"));
    EXPECT_EQ(settingsFile(nullptr, "/home/me"), fs::path("/home/me/.config/quendrafel/settings"));
    EXPECT_EQ(settingsFile("relative", "/home/me"), fs::path("/home/me/.config/quendrafel/settings"));
    EXPECT_EQ(settingsFile(nullptr, nullptr), fs::path());
}

}  // namespace
}  // namespace quendrafel::launch
