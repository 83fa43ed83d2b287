// quendrafel-maker's replay and check --demo as a maker runs them: what they
// print and their exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/game_folder.hpp"
#include "tests/support/tool_run.hpp"

namespace quendrafel::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = QUENDRAFEL_DEMO_CORPUS;

ToolRun maker(const GameFolder& folder, const std::string& args) {
    return runTool(folder, QUENDRAFEL_MAKER_PROGRAM, args);
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

TEST(MakerReplay, PrintsTheResultAndEachFrameAndExits0) {
    GameFolder folder;
    const std::string demo = quoted(kCorpus / "two-players-escape.qdm");
    const std::string game = quoted(kCorpus.parent_path() / "game");
    const ToolRun run = maker(folder, "replay " + demo + " --folder " + game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, folder.read((kCorpus / "two-players-escape.result").string()));

    const ToolRun frames = maker(folder, "replay " + demo + " --folder " + game + " --frames");
    EXPECT_EQ(frames.status, 0) << frames.err;
    EXPECT_EQ(frames.out.rfind("frame 1 level 1: player 1 at 300,180, player 2 at 300,180, countdown 2999, flags 3, "
                               "points 0 and 0, lives 3 and 3\n",
                               0),
              0U)
        << frames.out.substr(0, 200);
    EXPECT_NE(frames.out.find("\nframe 232 level 2: "), std::string::npos);
    EXPECT_NE(frames.out.find("\nreplay: as recorded\n"), std::string::npos);
}

TEST(MakerReplay, ADivergingGameExits1AndABadDemoOrFolder2) {
    GameFolder folder;
    for (const auto& entry : fs::directory_iterator(kCorpus.parent_path() / "game")) {
        fs::copy_file(entry.path(), folder.path() / entry.path().filename());
    }
    std::string demo = folder.read((kCorpus / "two-players-escape.qdm").string());
    // Escape three frames later than recorded: the last picture shows them.
    demo.replace(demo.find("468 esc\nend escape 468"), 22, "474 esc\nend escape 474");
    folder.write("later.qdm", demo);
    const ToolRun later = maker(folder, "replay later.qdm");
    EXPECT_EQ(later.status, 1) << later.out << later.err;
    EXPECT_NE(later.out.find("replay: diverged: the game ended as recorded (escape after read 474), but its last "
                             "picture differs"),
              std::string::npos)
        << later.out;

    demo.replace(demo.find("474 esc\nend escape 474"), 22, "474 esc\nend escape 999");
    folder.write("longer.qdm", demo);
    const ToolRun longer = maker(folder, "replay longer.qdm");
    EXPECT_EQ(longer.status, 1);
    EXPECT_NE(longer.out.find("replay: diverged: the game ended with escape at read 474 (frame 235), the recorded "
                              "game with escape after read 999"),
              std::string::npos)
        << longer.out;

    folder.write("bad.qdm", "quendrafel-demo 1\n5 up\n4 up\nend victory 9\n");
    const ToolRun bad = maker(folder, "replay bad.qdm");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "quendrafel-maker: bad.qdm:3: read 4 comes after read 5: reads must rise\n");

    folder.write("LEVEL02.LEV", std::string(540, '\0'));
    const ToolRun refused = maker(folder, "replay later.qdm");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("does not fit .: \"LEVEL02.LEV\" (./LEVEL02.LEV) differs"), std::string::npos)
        << refused.err;
    // Run from the wrong folder, the way out is --folder.
    EXPECT_NE(refused.err.find("(--folder DIR replays it in the game folder it was recorded in;"), std::string::npos)
        << refused.err;
    const ToolRun forced = maker(folder, "replay later.qdm --force");
    EXPECT_EQ(forced.status, 1) << forced.err;
}

TEST(MakerCheck, WritesTheToursAsADemoThatReplays) {
    GameFolder folder;
    writeTestSprites(folder);
    folder.write("A.LEV", levelBytes({{{15, 9}, 5}, {{12, 9}, 2}, {{20, 15}, 2}}));
    folder.writeLevelList({"A.LEV", "A.LEV"});
    const ToolRun check = maker(folder, "check --plan --demo tours.qdm LEV.INI");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("demo tours.qdm: the tours of 2 levels, ending in victory\n"), std::string::npos)
        << check.out;
    const ToolRun replay = maker(folder, "replay tours.qdm");
    EXPECT_EQ(replay.status, 0) << replay.out;
    EXPECT_NE(replay.out.find("level 2 \"A.LEV\": points 0 and 0, lives 3 and 3"), std::string::npos) << replay.out;

    EXPECT_EQ(maker(folder, "check --demo tours.qdm LEV.INI").status, 2);       // without --plan
    EXPECT_EQ(maker(folder, "check --plan --demo tours.qdm A.LEV").status, 2);  // not a list
}

}  // namespace
}  // namespace quendrafel::testing
