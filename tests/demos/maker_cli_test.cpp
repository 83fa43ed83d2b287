// quendrafel-maker's replay and check --demo as a maker runs them: what they
// print and their exit statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "services/files.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/tool_run.hpp"
#include "tests/support/unprivileged.hpp"

namespace quendrafel::testing {
namespace {

namespace fs = std::filesystem;

// Changes only the ASCII letters A to Z, whatever the locale; digits, dots and other bytes stay as
// they are.
std::string lowerCase(std::string name) {
    for (char& c : name) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return name;
}

// The build sets the corpus folder; the campaign the demos were played on is its sibling, reached
// through parent_path().
const fs::path kCorpus = QUENDRAFEL_DEMO_CORPUS;

// Arguments go through as one command line, so paths from outside need quoted(). Plain names like
// later.qdm are looked up in the test's own folder, which is also the game folder when --folder is
// not given.
ToolRun maker(const GameFolder& folder, const std::string& args) {
    return runTool(folder, QUENDRAFEL_MAKER_PROGRAM, args);
}

// Single quotes keep spaces and shell signs in a path literal; the path itself must hold no single
// quote.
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
    // rfind with position 0 can match only at the very start, so this tests a prefix: frame 1 must
    // be the first line printed. The countdown starts at 3000 and has lost one by then.
    EXPECT_EQ(frames.out.rfind("frame 1 level 1: player 1 at 300,180, player 2 at 300,180, countdown 2999, flags 3, "
                               "points 0 and 0, lives 3 and 3\n",
                               0),
              0U)
        << frames.out.substr(0, 200);
    // The last frame before the recorded Escape at read 468. Play takes two key reads a frame, so
    // the same game with Escape at read 474 ends three frames on, at frame 235.
    EXPECT_NE(frames.out.find("\nframe 232 level 2: "), std::string::npos);
    EXPECT_NE(frames.out.find("\nreplay: as recorded\n"), std::string::npos);
}

TEST(MakerReplay, ADivergingGameExits1AndABadDemoOrFolder2) {
    GameFolder folder;
    // The test works on a copy of the campaign because it overwrites LEVEL02.LEV further down.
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

    // Builds on the edit above: the text sought exists only once 468 has become 474, and replace
    // throws if find comes back empty-handed. 22 is the length of that text: 7, one newline and
    // 14. Escape stays at read 474 while the end line claims 999, so the game is over before the
    // demo says so.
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

    // 540 bytes are 30 columns of 18 rows, one byte a cell. The size is that of a level, but the
    // content no longer matches the checksum in the demo.
    folder.write("LEVEL02.LEV", std::string(540, '\0'));
    const ToolRun refused = maker(folder, "replay later.qdm");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("does not fit .: \"LEVEL02.LEV\" (./LEVEL02.LEV) differs"), std::string::npos)
        << refused.err;
    // Run from the wrong folder, the way out is --folder.
    EXPECT_NE(refused.err.find("(--folder DIR replays it in the game folder it was recorded in;"), std::string::npos)
        << refused.err;
    // --force plays the demo in spite of the changed level, so the status now tells how the game
    // went: 1 for diverged, not 2 for refused.
    const ToolRun forced = maker(folder, "replay later.qdm --force");
    EXPECT_EQ(forced.status, 1) << forced.err;
}

// A folder the maker may not read or enter is named with the reason, not
// taken for one without the demo's files.
TEST(MakerReplay, AFolderThatCannotBeReadSaysWhy) {
    GameFolder folder;
    // Copies that nobody may reach: the build and source folders may be
    // closed to other users (a clone in a private folder).
    const fs::path program = folder.path() / "quendrafel-maker";
    fs::copy_file(QUENDRAFEL_MAKER_PROGRAM, program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(kCorpus / "two-players-escape.qdm", folder.path() / "demo.qdm");
    // The add option keeps the owner's bits; without it the call would replace them all with this
    // one.
    fs::permissions(folder.path() / "demo.qdm", fs::perms::others_read, fs::perm_options::add);
    const std::string demo = quoted(folder.path() / "demo.qdm");
    fs::create_directories(folder.path() / "unlisted");
    fs::create_directories(folder.path() / "closed");
    // Others may enter this folder but not list it: execute without read.
    fs::permissions(folder.path() / "unlisted", fs::perms::owner_all | fs::perms::others_exec);
    // The reverse: read without execute lets others list the names but not reach what is inside.
    fs::permissions(folder.path() / "closed", fs::perms::owner_all | fs::perms::others_read);
    // Root passes over permission bits, so the commands must run as a user they apply to. The
    // lambda hands back all output as one string, and where no such run is possible the test is
    // skipped.
    const Unprivileged run = runUnprivileged(folder.path(), [&] {
        std::string said;
        for (const char* where : {"unlisted", "closed"}) {
            for (const char* force : {"", " --force"}) {
                const std::string command =
                    "'" + program.string() + "' replay " + demo + " --folder " + where + force + " 2>&1";
                std::FILE* pipe = ::popen(command.c_str(), "r");
                // Only the first line of each run is kept, and 2>&1 puts error messages into the
                // same pipe. The buffer is fresh in each round, so no text carries over from the
                // run before.
                char line[512] = {};
                said += std::fgets(line, sizeof line, pipe) != nullptr ? line : "(nothing)\n";
                // pclose waits for the command and returns its wait status, from which WEXITSTATUS
                // takes the exit code.
                said += "status " + std::to_string(WEXITSTATUS(::pclose(pipe))) + "\n";
            }
        }
        return said;
    });
    if (!run.result) {
        GTEST_SKIP() << run.whyNot;
    }
    const std::string listing = "quendrafel-maker: cannot read the folder unlisted: permission denied\nstatus 2\n";
    const std::string entering = "quendrafel-maker: cannot enter the folder closed: permission denied\nstatus 2\n";
    // The order follows the loops: each folder without and then with --force, which makes no
    // difference to either message.
    EXPECT_EQ(*run.result, listing + listing + entering + entering);
}

TEST(MakerCheck, WritesTheToursAsADemoThatReplays) {
    GameFolder folder;
    writeTestSprites(folder);
    folder.write("A.LEV", levelBytes({{{15, 9}, 5}, {{12, 9}, 2}, {{20, 15}, 2}}));
    // The same file listed twice counts as two levels, so the demo has to carry on from the first
    // tour into the second.
    folder.writeLevelList({"A.LEV", "A.LEV"});
    const ToolRun check = maker(folder, "check --plan --demo tours.qdm LEV.INI");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("demo tours.qdm: the tours of 2 levels, ending in victory\n"), std::string::npos)
        << check.out;
    const ToolRun replay = maker(folder, "replay tours.qdm");
    EXPECT_EQ(replay.status, 0) << replay.out;
    EXPECT_NE(replay.out.find("level 2 \"A.LEV\": points 0 and 0, lives 3 and 3"), std::string::npos) << replay.out;

    // An existing demo stays unless --force; the files being checked are never
    // written, whatever name leads to them.
    const std::string tours = folder.read("tours.qdm");
    folder.write("old.qdm", "mine");
    const ToolRun kept = maker(folder, "check --plan --demo old.qdm LEV.INI");
    EXPECT_EQ(kept.status, 2);
    EXPECT_NE(kept.err.find("old.qdm exists (--force overwrites it)"), std::string::npos) << kept.err;
    EXPECT_EQ(folder.read("old.qdm"), "mine");
    // The same list gives the same tours, so the overwritten file must equal tours.qdm byte for
    // byte.
    EXPECT_EQ(maker(folder, "check --plan --demo old.qdm LEV.INI --force").status, 0);
    EXPECT_EQ(folder.read("old.qdm"), tours);
    const std::string list = folder.read("LEV.INI");
    const std::string level = folder.read("A.LEV");
    const std::string sprite = folder.read("Obj.spr");
    // One target for each kind of source: the list, a level and a sprite. With --force given, the
    // refusal cannot be the one for a file that merely exists.
    for (const char* args :
         {"check --plan --demo LEV.INI LEV.INI --force", "check --plan --demo ./A.LEV LEV.INI --force",
          "check --plan --demo Obj.spr LEV.INI --force"}) {
        const ToolRun refused = maker(folder, args);
        EXPECT_EQ(refused.status, 2) << args;
        EXPECT_NE(refused.err.find("is the source being read; give another file to write"), std::string::npos)
            << args << refused.err;
        // Nothing on standard output: the refusal comes before any report on the levels.
        EXPECT_EQ(refused.out, "") << args;
    }
    EXPECT_EQ(folder.read("LEV.INI"), list);
    EXPECT_EQ(folder.read("A.LEV"), level);
    EXPECT_EQ(folder.read("Obj.spr"), sprite);

    // In a folder of lower-case names, the game finds them by any case: so
    // does the refusal.
    for (const char* name : {"LEV.INI", "A.LEV", "Obj.spr", "Stein.spr", "Fahne.spr", "Point.spr", "Land.spr"}) {
        // Both names are relative, so the test's folder must be the current directory here.
        fs::rename(name, lowerCase(name));
    }
    // The game's files, without what the runs themselves write.
    const auto gameFiles = [&] {
        // Each run rewrites out.txt and err.txt, which would make the comparison fail though no
        // game file had changed.
        auto files = folderContents(folder.path());
        files.erase("out.txt");
        files.erase("err.txt");
        return files;
    };
    const auto before = gameFiles();
    // Most of these targets do not exist under the spelling given, so a plain check for the exact
    // name would miss them and write a second file beside the lower-case one.
    for (const char* args :
         {"check --plan --demo Obj.spr lev.ini --force", "check --plan --demo LEV.INI lev.ini --force",
          "check --plan --demo ./A.LEV lev.ini --force", "check --plan --demo STEIN.SPR lev.ini --force"}) {
        const ToolRun refused = maker(folder, args);
        EXPECT_EQ(refused.status, 2) << args << refused.out;
        EXPECT_NE(refused.err.find("is the source being read; give another file to write"), std::string::npos)
            << args << refused.err;
    }
    // Compares names as well as contents, so a new file in another case shows up just like an
    // overwritten one.
    EXPECT_TRUE(gameFiles() == before);
    // The runs below use the upper-case names again. The sprite comes back as OBJ.SPR, not as the
    // Obj.spr it was at first.
    for (const char* name : {"lev.ini", "a.lev", "obj.spr"}) {
        fs::rename(name, upperCaseName(name));
    }

    EXPECT_EQ(maker(folder, "check --demo tours.qdm LEV.INI").status, 2);       // without --plan
    EXPECT_EQ(maker(folder, "check --plan --demo tours.qdm A.LEV").status, 2);  // not a list
}

}  // namespace
}  // namespace quendrafel::testing
