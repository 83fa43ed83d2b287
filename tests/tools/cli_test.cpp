// quendrafel-maker as a maker runs it: the commands, their exit statuses and
// what they write (or leave alone).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/game_folder.hpp"
#include "tests/support/small_disk.hpp"
#include "tests/support/tool_run.hpp"
#include "tests/tools/maps.hpp"
#include "tools/maker/png_writer.hpp"

namespace quendrafel::maker {
namespace {

namespace fs = std::filesystem;
using quendrafel::testing::GameFolder;
using quendrafel::testing::namesIn;
using quendrafel::testing::runTool;
using quendrafel::testing::ToolRun;
using testing::mapWith;

// The arguments are one string split by shell rules, so names with spaces or special bytes need
// quotes of their own. Each run leaves out.txt and err.txt in the folder, which is why the full
// listings further down include them.
ToolRun maker(const GameFolder& folder, const std::string& args) {
    return runTool(folder, QUENDRAFEL_MAKER_PROGRAM, args);
}

// Each entry gives a cell as column and row, both counted from 1, and its legend character. With
// no stones and the flag near the start, the level can be finished without losing a life; several
// tests rely on that verdict, so adding a stone here can change them.
const std::string kGoodMap = mapWith({{{4, 4}, 'S'}, {{10, 5}, 'F'}, {{20, 12}, 'o'}});

TEST(Cli, LevelBuildAndShowRoundTrip) {
    GameFolder folder;
    folder.write("good.txt", kGoodMap);
    ASSERT_EQ(maker(folder, "level build good.txt GOOD.LEV").status, 0);
    // A level file holds one byte for each of its 30 x 18 = 540 cells. The line feeds of the text
    // map are not stored, so show has to put them back for the comparison below to hold.
    EXPECT_EQ(folder.read("GOOD.LEV").size(), 540U);
    const ToolRun shown = maker(folder, "level show GOOD.LEV");
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, kGoodMap);
}

TEST(Cli, ABadMapIsRefusedWithItsPlaceAndWritesNothing) {
    GameFolder folder;
    std::string bad = kGoodMap;
    // A text row takes 31 characters, 30 cells and a line feed, so index 6 * 31 + 16 = 202 is row
    // 6, column 16 counted from 0. The tool counts from 1 and reports 7:17.
    bad[6 * 31 + 16] = 'x';  // line 7, column 17
    folder.write("bad.txt", bad);
    // The refusal is tried both on a name that is free and on one that is taken: the first must
    // not appear, the second must keep its three bytes.
    folder.write("OLD.LEV", "old");
    const ToolRun run = maker(folder, "level build bad.txt NEW.LEV");
    EXPECT_EQ(run.status, 2);
    // rfind with position 0 can match only at the very beginning, so this tests that the message
    // starts with the file, line and column.
    EXPECT_EQ(run.err.rfind("bad.txt:7:17: 'x' is not in the legend", 0), 0U) << run.err;
    EXPECT_FALSE(folder.exists("NEW.LEV"));
    EXPECT_EQ(maker(folder, "level build bad.txt OLD.LEV").status, 2);
    EXPECT_EQ(folder.read("OLD.LEV"), "old");
    // Comparing the whole listing also catches a temporary file left behind under a name nobody
    // thought of. The names come sorted by byte, capitals before small letters.
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"OLD.LEV", "bad.txt", "err.txt", "out.txt"}));
}

TEST(Cli, SpriteBuildAndShow) {
    GameFolder folder;
    std::string picture;
    // Row y gets y set pixels and 20 - y empty ones, which makes a triangle. No two rows are
    // alike, so a swapped, shifted or mirrored row would show up in the round trip.
    for (int y = 0; y < 20; ++y) {
        picture +=
            std::string(static_cast<std::size_t>(y), '#') + std::string(static_cast<std::size_t>(20 - y), '.') + "\n";
    }
    folder.write("pic.txt", picture);
    ASSERT_EQ(maker(folder, "sprite build pic.txt OBJ.SPR").status, 0);
    EXPECT_EQ(folder.read("OBJ.SPR").size(), 400U);
    EXPECT_EQ(maker(folder, "sprite show OBJ.SPR").out, picture);
    // A shown row is 20 pixels and a line feed, hence the steps of 21 below. Row 6 has pixels 0 to
    // 5 of its own and must come out unchanged, because the block starts one row further down.
    const ToolRun marked = maker(folder, "sprite show --marked OBJ.SPR");
    // The block covers x 6..12 of rows 7..12 only.
    EXPECT_EQ(marked.out.substr(6 * 21, 20), "######" + std::string(14, '.'));
    // Row 7 has only pixels 0 to 6 itself; the block adds up to x 12, which makes 13 in all.
    EXPECT_EQ(marked.out.substr(7 * 21, 20), "#############" + std::string(7, '.'));
    // Row 13 already has 13 pixels from the triangle, x 0 to 12, so its text is the same as that
    // of row 7 although the block ends above it.
    EXPECT_EQ(marked.out.substr(13 * 21, 20), "#############" + std::string(7, '.'));
}

// Three statuses are told apart: 0 when all that was checked passes, 1 when a level or the
// campaign does not, and 2 when the file could not be read at all. A script can thus tell a bad
// level from a failed run.
TEST(Cli, CheckExitStatusSaysWhetherLevelsCanBeCompleted) {
    GameFolder folder;
    folder.write("good.txt", kGoodMap);
    maker(folder, "level build good.txt GOOD.LEV");
    // The fixture path is quoted because the build may live in a folder with spaces in its name.
    // The levels land in the test folder under their plain map names, which the lists below refer
    // to.
    for (const char* map : {"walled_in", "three_walls", "out_of_time"}) {
        maker(folder, std::string("level build '") + QUENDRAFEL_MAKER_FIXTURES + "/" + map + ".txt' " + map + ".LEV");
    }
    quendrafel::testing::writeTestSprites(folder);
    folder.write("LEV.INI", "GOOD.LEV\r\nwalled_in.LEV\r\n");
    folder.write("MIXED.INI", "GOOD.LEV\r\nthree_walls.LEV\r\n");

    const ToolRun good = maker(folder, "check GOOD.LEV");
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_NE(good.out.find("=> completable without losing a life"), std::string::npos) << good.out;
    const ToolRun walled = maker(folder, "check walled_in.LEV");
    // Losing a life is no failure: a level passes as long as player 1 can still complete it, and
    // the text states the price.
    EXPECT_EQ(walled.status, 0) << walled.out;
    EXPECT_NE(walled.out.find("column 22, row 7"), std::string::npos) << walled.out;
    EXPECT_NE(walled.out.find("=> completable at the cost of 1 life"), std::string::npos) << walled.out;
    const ToolRun list = maker(folder, "check LEV.INI");
    EXPECT_EQ(list.status, 0) << list.out;
    // Player 1 starts with 3 lives. The first level costs none and the second costs one, so the
    // lowest count on the way is 3 - 1 = 2.
    EXPECT_NE(list.out.find("the tours lose 1 life in all and gain 0; player 1 has at least 2 lives at any point"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("player 1 alone can win the campaign"), std::string::npos) << list.out;
    // A level without a flag is over at once: a note, and no pass.
    folder.write("NOFLAG.LEV", buildLevelFile(mapWith({{{5, 5}, 'S'}}), "noflag.txt"));
    const ToolRun no_flag = maker(folder, "check NOFLAG.LEV");
    EXPECT_EQ(no_flag.status, 1) << no_flag.out;
    EXPECT_NE(
        no_flag.out.find("note     no flag: the level is over after its first frame\n  => over at once (no flag)"),
        std::string::npos)
        << no_flag.out;
    const ToolRun three = maker(folder, "check three_walls.LEV");
    EXPECT_EQ(three.status, 1);
    EXPECT_NE(three.out.find("=> not completable by player 1 alone"), std::string::npos) << three.out;
    const ToolRun mixed = maker(folder, "check MIXED.INI");
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.out.find("1 of 2 levels pass"), std::string::npos) << mixed.out;
    // Three stones against three lives is already too many, since the third hit takes the last
    // life. The message gives a bound over any flight, not just the one tour that was tried, and
    // that is what allows the word "cannot".
    EXPECT_NE(mixed.out.find("cannot win the campaign: no flight gets past level 2: any flight of levels 1 to 2 "
                             "flies into at least 3 stones, and player 1 has at most 3 lives to lose by then"),
              std::string::npos)
        << mixed.out;
    EXPECT_EQ(maker(folder, "check NOTHERE.LEV").status, 2);
    const ToolRun plan = maker(folder, "check --plan GOOD.LEV");
    EXPECT_NE(plan.out.find("1 right"), std::string::npos) << plan.out;
    // The plan names the cell of the flag as the map does, counted from 1. The frame number is
    // left out of the comparison, so a change in the route found does not break the test.
    EXPECT_NE(plan.out.find("column 10, row 5 at frame"), std::string::npos) << plan.out;

    // The demo names the level that its tour leaves unfinished.
    folder.write("LEV.INI", "GOOD.LEV\r\nout_of_time.LEV\r\n");
    // This level is neither passed nor proved impossible. The status is still 1, because only a
    // level shown to be completable counts as a pass.
    const ToolRun demo = maker(folder, "check --plan --demo tours.qdm LEV.INI");
    EXPECT_EQ(demo.status, 1) << demo.out << demo.err;
    EXPECT_NE(demo.out.find("ending in escape; left unfinished:\n  level 2 \"out_of_time.LEV\": not decided, its "
                            "tour takes 1 flag and ends with Escape"),
              std::string::npos)
        << demo.out;
    // An undecided level must not be reported as proof that the campaign is lost. The search
    // having found no tour is a weaker statement, and the two lines below pin its wording.
    EXPECT_EQ(demo.out.find("cannot win"), std::string::npos) << demo.out;
    EXPECT_NE(demo.out.find("the tours found do not win the campaign: they do not get past level 2"), std::string::npos)
        << demo.out;
    EXPECT_NE(demo.out.find("whether player 1 alone can win it is not decided"), std::string::npos) << demo.out;
    // The demo is written even though the check ends with status 1, so the unfinished tour can be
    // watched.
    EXPECT_TRUE(folder.exists("tours.qdm"));
}

TEST(Cli, ACampaignThatRunsOutOfLivesFailsAndItsDemoSaysWhere) {
    GameFolder folder;
    quendrafel::testing::writeTestSprites(folder);
    maker(folder, std::string("level build '") + QUENDRAFEL_MAKER_FIXTURES + "/one_wall.txt' A.LEV");
    // The same level three times makes the verdict depend on what the tours before leave over.
    // Each costs a life: 3 becomes 2, then 1, and the third wall would take the last one. Levels 1
    // and 2 pass and level 3 fails, though all three are the same file.
    folder.write("LEV.INI", "A.LEV\r\nA.LEV\r\nA.LEV\r\n");
    const ToolRun run = maker(folder, "check --plan --demo tours.qdm LEV.INI");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // Level 3 is checked with the one life the tours before leave it.
    EXPECT_NE(run.out.find("2 of 3 levels pass"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("player 1 comes with 1 life and 0 points"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("player 1 has at least 1 life at any point"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("player 1 alone cannot win the campaign: no flight gets past level 3"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("ending in defeat; left unfinished:\n  level 3 \"A.LEV\": its verdict is \"not "
                           "completable by player 1 alone\""),
              std::string::npos)
        << run.out;
}

TEST(Cli, NewMakesAFolderToStartFromAndNeverWritesIntoAFullOne) {
    GameFolder folder;
    const ToolRun made = maker(folder, "new pack");
    ASSERT_EQ(made.status, 0) << made.err;
    // The listing is exact, so a file added to the starter folder has to be added here too.
    EXPECT_EQ(namesIn(folder.path() / "pack"),
              (std::vector<std::string>{"FAHNE.SPR", "LAND.SPR", "LEV.INI", "LEVEL01.LEV", "OBJ.SPR", "POINT.SPR",
                                        "STEIN.SPR"}));
    EXPECT_EQ(folder.read("pack/LEV.INI"), "LEVEL01.LEV\r\n");
    // The starter level is 540 zero bytes, an empty cell for each of 30 x 18. It has neither start
    // nor flag until the maker draws them.
    EXPECT_EQ(folder.read("pack/LEVEL01.LEV"), std::string(540, '\0'));
    EXPECT_EQ(folder.read("pack/STEIN.SPR").size(), 400U);
    // The check takes it as a folder: its one level has no start yet.
    const ToolRun checked = maker(folder, "check pack/LEV.INI");
    EXPECT_NE(checked.out.find("no start"), std::string::npos) << checked.out;
    // The working folder itself holds no sprites, only pack does. That nothing is called missing
    // shows that the sprites are looked for beside the list being checked.
    EXPECT_EQ(checked.out.find("missing"), std::string::npos) << checked.out;
    // Replacing the level with other bytes makes an overwrite visible: if the second run wrote its
    // starter files again, "mine" would be gone.
    folder.write("pack/LEVEL01.LEV", "mine");
    const ToolRun again = maker(folder, "new pack");
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("not an empty folder"), std::string::npos) << again.err;
    EXPECT_EQ(folder.read("pack/LEVEL01.LEV"), "mine");
    // A folder that exists is accepted as long as it is empty; it is the contents that lead to the
    // refusal, not the name being taken.
    fs::create_directory(folder.path() / "empty");
    EXPECT_EQ(maker(folder, "new empty").status, 0);
}

TEST(Cli, ABadMapIsToldEveryMistakeInOneRun) {
    GameFolder folder;
    std::string bad = kGoodMap;
    // Index 1 * 31 + 2 = 33 is reported as 2:3, and 9 * 31 + 5 = 284 as 10:6.
    bad[1 * 31 + 2] = 'x';
    bad[9 * 31 + 5] = '?';
    folder.write("bad.txt", bad);
    const ToolRun run = maker(folder, "level build bad.txt BAD.LEV");
    EXPECT_EQ(run.status, 2);
    // The whole error text is compared, so both mistakes must come in map order, one line each,
    // with nothing after them.
    EXPECT_EQ(run.err,
              "bad.txt:2:3: 'x' is not in the legend (. # F o = S)\n"
              "bad.txt:10:6: '?' is not in the legend (. # F o = S)\n")
        << run.err;
}

TEST(Cli, RenderWritesAPicture) {
    GameFolder folder;
    quendrafel::testing::writeTestSprites(folder);
    folder.write("good.txt", kGoodMap);
    maker(folder, "level build good.txt GOOD.LEV");
    ASSERT_EQ(maker(folder, "render GOOD.LEV good.png --scale 2").status, 0);
    const Bitmap picture = readPng((folder.path() / "good.png").string());
    // At scale 2 the picture is 1280 x 960, which makes the unscaled playfield picture 640 x 480.
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 960);
    // Scale 9 is just past the upper limit of 8. The refusal must come before the picture is
    // opened, or an empty bad.png would remain.
    EXPECT_EQ(maker(folder, "render GOOD.LEV bad.png --scale 9").status, 2);
    EXPECT_FALSE(folder.exists("bad.png"));
}

TEST(Cli, EveryCommandHasHelp) {
    GameFolder folder;
    struct Help {
        const char* args;
        const char* usage;
    };
    // Help can be asked for as an option after a command or as a command before it, and both ways
    // must lead to the same usage line. It is an answer and not an error, so it goes to the
    // standard output with status 0.
    for (const Help& help : {
             Help{"--help", "usage: quendrafel-maker [OPTIONS] COMMAND\n"},
             Help{"help", "usage: quendrafel-maker [OPTIONS] COMMAND\n"},
             Help{"level --help", "usage: quendrafel-maker level [OPTIONS] COMMAND\n"},
             Help{"level build --help", "usage: quendrafel-maker level build [OPTIONS] MAP LEVEL\n"},
             Help{"help level build", "usage: quendrafel-maker level build [OPTIONS] MAP LEVEL\n"},
             Help{"sprite show --help", "usage: quendrafel-maker sprite show [OPTIONS] SPRITE\n"},
             Help{"check --help", "usage: quendrafel-maker check [OPTIONS] FILE...\n"},
             Help{"help check", "usage: quendrafel-maker check [OPTIONS] FILE...\n"},
             Help{"render --help", "usage: quendrafel-maker render [OPTIONS] LEVEL PICTURE\n"},
         }) {
        const ToolRun run = maker(folder, help.args);
        EXPECT_EQ(run.status, 0) << help.args;
        EXPECT_NE(run.out.find(help.usage), std::string::npos) << help.args << ":\n" << run.out;
    }
    const ToolRun main_help = maker(folder, "help");
    for (const char* command : {"level", "sprite", "check", "render"}) {
        // The line feed, the two spaces and the space after the name match only an entry of the
        // command list, not the same word somewhere in a sentence.
        EXPECT_NE(main_help.out.find("\n  " + std::string(command) + " "), std::string::npos) << command;
    }
    EXPECT_NE(maker(folder, "render --help").out.find("--sprites FOLDER"), std::string::npos);
    const ToolRun level = maker(folder, "level --help");
    for (const char* legend : {".  empty", "#  stone", "F  flag", "o  point", "=  landing pad", "S  start"}) {
        EXPECT_NE(level.out.find(legend), std::string::npos) << legend;
    }
}

TEST(Cli, AUsageMistakeIsOneLineThatPointsAtTheHelp) {
    GameFolder folder;
    struct Mistake {
        const char* args;
        const char* says;
    };
    // The scale case names files that do not exist, yet the message is about the scale: options
    // are judged before any file is opened. For the last case only the pointer to the help is
    // pinned, not the words before it.
    for (const Mistake& mistake : {
             Mistake{"", "quendrafel-maker: A subcommand is required (see quendrafel-maker --help)"},
             Mistake{"frobnicate",
                     "quendrafel-maker: no command \"frobnicate\" in quendrafel-maker (see "
                     "quendrafel-maker --help)"},
             Mistake{"level build only.txt",
                     "quendrafel-maker level build: LEVEL is required (see quendrafel-maker level build --help)"},
             Mistake{"render a.lev b.png --scale 9",
                     "--scale: Value 9 not in range 1 to 8 (see quendrafel-maker "
                     "render --help)"},
             Mistake{"check --frames x.lev", "(see quendrafel-maker check --help)"},
         }) {
        const ToolRun run = maker(folder, mistake.args);
        EXPECT_EQ(run.status, 2) << mistake.args;
        EXPECT_NE(run.err.find(mistake.says), std::string::npos) << mistake.args << ": " << run.err;
        // Exactly one line feed means that no usage text is printed along with the message.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << mistake.args << ": " << run.err;
    }
}

TEST(Cli, TellsItsVersion) {
    GameFolder folder;
    const ToolRun run = maker(folder, "--version");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("quendrafel-maker ", 0), 0U) << run.out;
    // The number itself is not pinned, so a new release needs no change here. The output only has
    // to be longer than the name with nothing after it.
    EXPECT_GT(run.out.size(), std::string("quendrafel-maker \n").size()) << run.out;
}

TEST(Cli, FileErrorsGiveTheSystemsReason) {
    GameFolder folder;
    // This relative path lands in the test folder, because a GameFolder makes itself the working
    // directory; the listing below finds it there. The tests that use bare names with the fs
    // functions depend on this.
    fs::create_directory("folder");
    folder.write("good.txt", kGoodMap);
    EXPECT_EQ(maker(folder, "level show NOTHERE.LEV").err,
              "quendrafel-maker: cannot read NOTHERE.LEV: no such file or directory\n");
    EXPECT_EQ(maker(folder, "check folder").err,
              "quendrafel-maker: cannot read folder: folder is a folder: fatal error 75 (access refused)\n");
    EXPECT_EQ(maker(folder, "level build good.txt folder").err,
              "quendrafel-maker: cannot write folder: is a directory\n");
    EXPECT_EQ(maker(folder, "level build good.txt no/GOOD.LEV").err,
              "quendrafel-maker: cannot write no/GOOD.LEV: no such file or directory\n");
    // Nothing half-made is left next to a refused output.
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"err.txt", "folder", "good.txt", "out.txt"}));
    // The name of an existing folder was given as the output. Nothing may have been put inside it
    // either, which the listing above would not show.
    EXPECT_TRUE(fs::is_empty("folder"));
}

TEST(Cli, ATextMapHandedOverAsALevelIsNamedSo) {
    GameFolder folder;
    quendrafel::testing::writeTestSprites(folder);
    folder.write("good.txt", kGoodMap);
    for (const char* args : {"level show good.txt", "check good.txt", "render good.txt good.png"}) {
        const ToolRun run = maker(folder, args);
        EXPECT_EQ(run.status, 2) << args;
        // The refusal comes before any result is printed, so nobody can mistake part of an output
        // for a level.
        EXPECT_EQ(run.out, "") << args;
        EXPECT_NE(run.err.find("good.txt: this is a text map; build it first"), std::string::npos) << args << run.err;
    }
    EXPECT_FALSE(folder.exists("good.png"));
}

TEST(Cli, BuildWarnsOfAMapWithoutStartOrFlagAndBuildsIt) {
    GameFolder folder;
    folder.write("bare.txt", mapWith({{{3, 3}, 'o'}}));
    const ToolRun run = maker(folder, "level build bare.txt BARE.LEV");
    // A map without start or flag is unfinished but well formed, so it is built in full and the
    // remarks go to the error stream. Unknown characters, in contrast, end the build with status
    // 2.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("warning: bare.txt: the map has no start (S)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("warning: bare.txt: the map has no flag (F)"), std::string::npos) << run.err;
    EXPECT_EQ(folder.read("BARE.LEV").size(), 540U);
    EXPECT_EQ(maker(folder, "level build good.txt GOOD.LEV").err.find("warning"), std::string::npos);
}

TEST(Cli, CheckOfAListNamesMissingSpriteFiles) {
    GameFolder folder;
    quendrafel::testing::writeTestSprites(folder);
    fs::remove("Fahne.spr");
    fs::rename("Stein.spr", "STEIN.SPR");  // found without regard to case
    folder.write("good.txt", kGoodMap);
    maker(folder, "level build good.txt GOOD.LEV");
    folder.write("LEV.INI", "GOOD.LEV\r\n");
    const ToolRun run = maker(folder, "check LEV.INI");
    // Warnings about sprites do not touch the exit status, which speaks only of whether the levels
    // can be completed.
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("warning  Fahne.spr is missing: the game creates it empty and draws every flag as a white "
                           "square"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Stein.spr"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Obj.spr"), std::string::npos) << run.out;
    // Run from its build folder, the tool points at the build's sprites.
    const std::string game_data =
        (fs::path(QUENDRAFEL_MAKER_PROGRAM).parent_path().parent_path() / "game-data").string();
    // The expected folder swaps the last two parts of the program's path: build/bin/tool would
    // give build/game-data. The line feed at the end makes sure that the path is not cut short or
    // continued.
    EXPECT_NE(run.out.find("warning  the shipped sprite files are in " + game_data + "\n"), std::string::npos)
        << run.out;
    // Here the same hint is on the error stream, whereas check prints its warnings as part of its
    // report on the standard output.
    const ToolRun render = maker(folder, "render GOOD.LEV good.png");
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_NE(render.err.find("warning: the shipped sprite files are in " + game_data + "\n"), std::string::npos)
        << render.err;
}

// A zip unpacked over a copy spelt otherwise: the game reads one file of
// each name, and check says which, whatever other files differ in case.
TEST(Cli, CheckWarnsOfGameFilesWhoseNamesDifferOnlyInCase) {
    GameFolder folder;
    quendrafel::testing::writeTestSprites(folder);
    folder.write("STEIN.SPR", folder.read("Stein.spr"));
    folder.write("good.txt", kGoodMap);
    maker(folder, "level build good.txt GOOD.LEV");
    // With these there are three spellings of one level. The warning names the one that is read
    // first and the other two in byte order, Good.Lev before good.lev.
    folder.write("good.lev", folder.read("GOOD.LEV"));
    folder.write("Good.Lev", folder.read("GOOD.LEV"));
    // This pair differs only in case as well, but the game reads neither file, so check must stay
    // silent about it.
    folder.write("README.TXT", "");
    folder.write("readme.txt", "");
    folder.write("LEV.INI", "GOOD.LEV\r\nGOOD.LEV\r\n");
    const ToolRun run = maker(folder, "check LEV.INI");
    EXPECT_EQ(run.status, 0) << run.out;
    // The upper-case spelling first: the old stone, never the edited one.
    EXPECT_NE(run.out.find("warning  the game reads ./STEIN.SPR and never Stein.spr beside it, whose name differs "
                           "only in case\n"),
              std::string::npos)
        << run.out;
    // The list names one file twice: said once.
    const std::string levels =
        "warning  the game reads ./GOOD.LEV and never Good.Lev or good.lev beside it, whose name differs only in "
        "case\n";
    // This has to be an ASSERT. If the text were absent, find would return npos, and npos + 1
    // wraps round to 0; the next line would then search from the start, find nothing and pass.
    ASSERT_NE(run.out.find(levels), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(levels, run.out.find(levels) + 1), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("README"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Obj.spr"), std::string::npos) << run.out;
}

// The bytes a terminal acts on: C0 but the line feed, DEL and C1.
bool holdsTerminalControls(const std::string& text) {
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would all count as below 0x20.
        // The cast keeps 0xA0 to 0xFF out of the match.
        const auto code = static_cast<unsigned char>(c);
        // A tab counts as a control here, since only the line feed is exempt. The test goes byte
        // by byte, so a UTF-8 character with a byte from 0x80 to 0x9F, such as the sharp s (C3
        // 9F), counts too.
        if ((code < 0x20 && c != '\n') || (code >= 0x7F && code <= 0x9F)) {
            return true;
        }
    }
    return false;
}

// A hostile level pack must not reach the terminal: not through the level's
// name, nor the path after it, nor any message.
TEST(Cli, NamesReachTheTerminalEscaped) {
    GameFolder folder;
    writeTestSprites(folder);
    // The name holds a sequence that sets the window title, one that clears the screen and a lone
    // C1 byte, so escaping only ESC would not be enough.
    const std::string hostile = "A\x1b]0;x\x07\x1b[2J\x9b.LEV";
    folder.write(hostile, quendrafel::testing::levelBytes({{{15, 9}, 5}, {{12, 9}, 2}}));
    // The second name is never written to the folder, so the messages about a file that cannot be
    // found are put to the test as well.
    folder.write("LEV.INI", hostile + "\r\nB\x1b[2J.LEV\r\n");
    for (const char* args : {"check LEV.INI", "check --plan --demo d.qdm LEV.INI"}) {
        const ToolRun run = maker(folder, args);
        EXPECT_FALSE(holdsTerminalControls(run.out)) << args << run.out;
        EXPECT_FALSE(holdsTerminalControls(run.err)) << args << run.err;
        EXPECT_NE(run.out.find("\"A\\x1b]0;x\\x07\\x1b[2J\\x9b.LEV\" (./A\\x1b]0;x\\x07\\x1b[2J\\x9b.LEV)"),
                  std::string::npos)
            << args << run.out;
    }
    // A backslash is doubled, so that a spelt-out byte cannot be forged.
    const ToolRun missing = maker(folder, "level show 'X\x1b[2J\\x1b'");
    EXPECT_EQ(missing.status, 2);
    EXPECT_FALSE(holdsTerminalControls(missing.err)) << missing.err;
    // The two look-alikes must stay distinct: the real ESC byte comes out as \x1b with one
    // backslash, the four characters typed by the user as the same text with two.
    EXPECT_NE(missing.err.find("cannot read X\\x1b[2J\\\\x1b: "), std::string::npos) << missing.err;
}

TEST(Cli, TheOutputMayNotBeTheSource) {
    GameFolder folder;
    folder.write("m.txt", kGoodMap);
    fs::create_symlink("m.txt", "link.txt");
    // The output is the source itself, then a link to it, then the source spelt otherwise while
    // the input is the link. Comparing the names as text would catch only the first, so the files
    // they lead to have to be compared.
    for (const char* args : {"level build m.txt m.txt", "level build m.txt link.txt", "level build link.txt ./m.txt"}) {
        const ToolRun run = maker(folder, args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("is the source being read"), std::string::npos) << args << run.err;
    }
    EXPECT_EQ(folder.read("m.txt"), kGoodMap);
    maker(folder, "level build m.txt M.LEV");
    const std::string level = folder.read("M.LEV");
    EXPECT_EQ(maker(folder, "render M.LEV M.LEV").status, 2);
    EXPECT_EQ(folder.read("M.LEV"), level);
    writeTestSprites(folder);
    const std::string sprite = folder.read("Land.spr");
    // Render reads the sprites as well as the level, so each of them counts as a source that the
    // picture may not replace.
    EXPECT_EQ(maker(folder, "render M.LEV ./Land.spr").status, 2);  // a sprite it draws
    EXPECT_EQ(folder.read("Land.spr"), sprite);
}

// Outputs that were lost or written through by a temporary "OUT.part".
TEST(Cli, BuildingNeverWritesThroughOrLosesFilesBesideTheOutput) {
    GameFolder folder;
    folder.write("m.txt", kGoodMap);
    folder.write("victim", "precious");
    // Writing to a fixed name beside the output would follow this link and overwrite victim. The
    // plain file below covers the other case, where such a write would replace a file of the
    // user's.
    fs::create_symlink("victim", "LINKED.LEV.part");
    folder.write("MINE.LEV.part", "mine");
    EXPECT_EQ(maker(folder, "level build m.txt LINKED.LEV").status, 0);
    EXPECT_EQ(maker(folder, "level build m.txt MINE.LEV").status, 0);
    EXPECT_EQ(folder.read("victim"), "precious");
    EXPECT_EQ(folder.read("MINE.LEV.part"), "mine");
    EXPECT_EQ(folder.read("LINKED.LEV").size(), 540U);
    EXPECT_EQ(folder.read("MINE.LEV").size(), 540U);
}

TEST(Cli, SpecialOutputsAreWrittenInPlace) {
    GameFolder folder;
    folder.write("m.txt", kGoodMap);
    // The comma operator finishes its left side first, so the level has been built before it is
    // read.
    const std::string level = (maker(folder, "level build m.txt M.LEV"), folder.read("M.LEV"));
    // "-" and a link to the standard output write into the pipe they lead to.
    fs::create_symlink("/proc/self/fd/1", "STDOUT.LEV");
    // /proc/self leads to whichever process opens it, so the link means the tool's own standard
    // output and not that of the test.
    for (const char* output : {"-", "STDOUT.LEV", "/dev/stdout"}) {
        const std::string command =
            std::string("'") + QUENDRAFEL_MAKER_PROGRAM + "' level build m.txt " + output + " | cat >piped.lev";
        // The status of a pipeline is that of its last command, here cat. It says nothing about
        // the tool, whose success shows in the bytes compared below.
        ASSERT_EQ(std::system(command.c_str()), 0) << output;
        EXPECT_EQ(folder.read("piped.lev"), level) << output;
    }
    // Making a new file and renaming it over the output would turn the link into a plain file.
    // Outputs of this kind must be opened and written where they are; the device checks below
    // guard the same rule.
    EXPECT_TRUE(fs::is_symlink("STDOUT.LEV"));
    EXPECT_EQ(maker(folder, "level build m.txt /dev/null").status, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // /dev/full accepts being opened and fails on writing, so this proves that errors from the
    // write itself are reported.
    const ToolRun full = maker(folder, "level build m.txt /dev/full");
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "quendrafel-maker: cannot write /dev/full: no space left on device\n");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A full disk used to be reported as success, with the old file emptied.
TEST(Cli, AFullDiskFailsTheBuildAndKeepsTheOldFile) {
    GameFolder folder;
    const quendrafel::testing::SmallDisk disk(folder.path() / "disk", 64 * 1024);
    // Mounting a small disk is not possible on every machine. The test is then skipped with the
    // reason, not counted as passed.
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    folder.write("first.txt", kGoodMap);
    // The second map differs from the first, so a file that was replaced after all would not
    // compare equal to the old bytes.
    folder.write("second.txt", mapWith({{{9, 9}, 'S'}, {{1, 1}, 'F'}}));
    ASSERT_EQ(maker(folder, "level build first.txt disk/OUT.LEV").status, 0);
    const std::string first = folder.read("disk/OUT.LEV");
    // The first build has to come before this, since afterwards there is no room even for a level
    // of 540 bytes.
    ASSERT_TRUE(disk.fill());
    std::string picture;
    for (int y = 0; y < 20; ++y) {
        picture += std::string(20, y % 2 == 0 ? '#' : '.') + "\n";
    }
    folder.write("pic.txt", picture);
    for (const char* args : {"level build second.txt disk/OUT.LEV", "sprite build pic.txt disk/OUT.LEV"}) {
        const ToolRun run = maker(folder, args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.err, "quendrafel-maker: cannot write disk/OUT.LEV: no space left on device\n") << args;
        EXPECT_EQ(folder.read("disk/OUT.LEV"), first) << args;
    }
    const ToolRun png = maker(folder, "render disk/OUT.LEV disk/OUT.png");
    EXPECT_EQ(png.status, 2);
    // Only part of the text is looked for, because this folder has no sprites and render may warn
    // about them on the same stream.
    EXPECT_NE(png.err.find("no space left on device"), std::string::npos) << png.err;
    // Only the old level and the file that fills the disk remain: no half-written picture and no
    // temporary file, which would go on taking up space.
    EXPECT_EQ(namesIn(disk.path()), (std::vector<std::string>{"OUT.LEV", "filler"}));
}

}  // namespace
}  // namespace quendrafel::maker
