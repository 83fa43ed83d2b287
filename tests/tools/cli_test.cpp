// quendrafel-maker as a maker runs it: the commands, their exit statuses and
// what they write (or leave alone).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/game_folder.hpp"
#include "tests/tools/maps.hpp"
#include "tools/maker/png_writer.hpp"

namespace quendrafel::maker {
namespace {

using quendrafel::testing::GameFolder;
using testing::mapWith;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the program in the current folder (a GameFolder) with `args`.
ToolRun maker(const GameFolder& folder, const std::string& args) {
    const std::string command = std::string("'") + QUENDRAFEL_MAKER_PROGRAM + "' " + args + " >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, folder.read("out.txt"), folder.read("err.txt")};
}

const std::string kGoodMap = mapWith({{{4, 4}, 'S'}, {{10, 5}, 'F'}, {{20, 12}, 'o'}});

TEST(Cli, LevelBuildAndShowRoundTrip) {
    GameFolder folder;
    folder.write("good.txt", kGoodMap);
    ASSERT_EQ(maker(folder, "level build good.txt GOOD.LEV").status, 0);
    EXPECT_EQ(folder.read("GOOD.LEV").size(), 540U);
    const ToolRun shown = maker(folder, "level show GOOD.LEV");
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, kGoodMap);
}

TEST(Cli, ABadMapIsRefusedWithItsPlaceAndWritesNothing) {
    GameFolder folder;
    std::string bad = kGoodMap;
    bad[6 * 31 + 16] = 'x';  // line 7, column 17
    folder.write("bad.txt", bad);
    folder.write("OLD.LEV", "old");
    const ToolRun run = maker(folder, "level build bad.txt NEW.LEV");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("bad.txt:7:17: 'x' is not in the legend", 0), 0U) << run.err;
    EXPECT_FALSE(folder.exists("NEW.LEV"));
    EXPECT_EQ(maker(folder, "level build bad.txt OLD.LEV").status, 2);
    EXPECT_EQ(folder.read("OLD.LEV"), "old");
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"OLD.LEV", "bad.txt", "err.txt", "out.txt"}));
}

TEST(Cli, SpriteBuildAndShow) {
    GameFolder folder;
    std::string picture;
    for (int y = 0; y < 20; ++y) {
        picture +=
            std::string(static_cast<std::size_t>(y), '#') + std::string(static_cast<std::size_t>(20 - y), '.') + "\n";
    }
    folder.write("pic.txt", picture);
    ASSERT_EQ(maker(folder, "sprite build pic.txt OBJ.SPR").status, 0);
    EXPECT_EQ(folder.read("OBJ.SPR").size(), 400U);
    EXPECT_EQ(maker(folder, "sprite show OBJ.SPR").out, picture);
    const ToolRun marked = maker(folder, "sprite show --marked OBJ.SPR");
    // The block covers x 6..12 of rows 7..12 only.
    EXPECT_EQ(marked.out.substr(6 * 21, 20), "######" + std::string(14, '.'));
    EXPECT_EQ(marked.out.substr(7 * 21, 20), "#############" + std::string(7, '.'));
    EXPECT_EQ(marked.out.substr(13 * 21, 20), "#############" + std::string(7, '.'));
}

TEST(Cli, CheckExitStatusSaysWhetherLevelsCanBeCompleted) {
    GameFolder folder;
    folder.write("good.txt", kGoodMap);
    maker(folder, "level build good.txt GOOD.LEV");
    maker(folder, std::string("level build '") + QUENDRAFEL_MAKER_FIXTURES + "/walled_in.txt' WALLED.LEV");
    folder.write("LEV.INI", "GOOD.LEV\r\n");
    folder.write("MIXED.INI", "GOOD.LEV\r\nWALLED.LEV\r\n");

    const ToolRun good = maker(folder, "check GOOD.LEV");
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_NE(good.out.find("=> completable"), std::string::npos) << good.out;
    EXPECT_EQ(maker(folder, "check LEV.INI").status, 0);
    const ToolRun walled = maker(folder, "check WALLED.LEV");
    EXPECT_EQ(walled.status, 1);
    EXPECT_NE(walled.out.find("column 22, row 7"), std::string::npos) << walled.out;
    const ToolRun mixed = maker(folder, "check MIXED.INI");
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.out.find("1 of 2 levels pass"), std::string::npos) << mixed.out;
    EXPECT_EQ(maker(folder, "check NOTHERE.LEV").status, 2);
    const ToolRun plan = maker(folder, "check --plan GOOD.LEV");
    EXPECT_NE(plan.out.find("1 right"), std::string::npos) << plan.out;
    EXPECT_NE(plan.out.find("column 10, row 5 at frame"), std::string::npos) << plan.out;
}

TEST(Cli, RenderWritesAPicture) {
    GameFolder folder;
    quendrafel::testing::writeTestSprites(folder);
    folder.write("good.txt", kGoodMap);
    maker(folder, "level build good.txt GOOD.LEV");
    ASSERT_EQ(maker(folder, "render GOOD.LEV good.png --scale 2").status, 0);
    const Bitmap picture = readPng((folder.path() / "good.png").string());
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 960);
    EXPECT_EQ(maker(folder, "render GOOD.LEV bad.png --scale 9").status, 2);
    EXPECT_FALSE(folder.exists("bad.png"));
}

TEST(Cli, EveryCommandHasHelp) {
    GameFolder folder;
    for (const char* args : {"--help", "help", "level --help", "level build --help", "sprite --help", "check --help",
                             "render --help", "help check"}) {
        const ToolRun run = maker(folder, args);
        EXPECT_EQ(run.status, 0) << args;
        EXPECT_NE(run.out.find("usage: quendrafel-maker"), std::string::npos) << args;
    }
    const ToolRun level = maker(folder, "level --help");
    for (const char* legend : {".  empty", "#  stone", "F  flag", "o  point", "=  landing pad", "S  start"}) {
        EXPECT_NE(level.out.find(legend), std::string::npos) << legend;
    }
    EXPECT_EQ(maker(folder, "").status, 2);
    EXPECT_EQ(maker(folder, "frobnicate").status, 2);
}

}  // namespace
}  // namespace quendrafel::maker
