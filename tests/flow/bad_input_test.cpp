// Broken game files, one row each: the error the game stops with (or that it
// plays on), the screens it shows before that, and the folder afterwards,
// which may only have gained the empty files made for missing byte files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"
#include "tests/support/screen_texts.hpp"
#include "tests/support/unprivileged.hpp"

namespace quendrafel::testing {
namespace {

namespace fs = std::filesystem;

// A level that ends after its first frame: a start cell and no flag.
std::string quickLevel() { return levelBytes({{{5, 3}, 5}}); }

// Builds the long lists of the table: 110 times `A.LEV` plays to victory, 111 times stops with
// error 9 before any screen, so the limit sits between those two counts.
std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

std::string describe(const std::map<std::string, std::string>& files) {
    std::string text;
    for (const auto& [name, content] : files) {
        text += "\n  \"" + name + "\", " + std::to_string(content.size()) + " bytes";
    }
    return text;
}

// "Error 75 at pgm-ctr: " and the position's digits.
bool isErrorLine(const std::string& report, int code) {
    // The size check asks for at least one character after the head, since find_first_not_of gives
    // npos for an empty rest as well. `Error 75 at pgm-ctr: 1234` passes for code 75; the bare
    // head, another code or a trailing blank does not.
    const std::string head = "Error " + std::to_string(code) + " at pgm-ctr: ";
    return report.size() > head.size() && report.compare(0, head.size(), head) == 0 &&
           report.find_first_not_of("0123456789", head.size()) == std::string::npos;
}

// Filled in by a row's prepare function and read by the test afterwards. A row that leaves it
// alone has its game played in the test's own process, in the folder that process is already in.
struct Layout {
    // The folder the game runs in, when it is not the scratch folder itself,
    // and whether it is removed once the game is started there.
    fs::path runIn;
    bool removed = false;
    // A file made unreadable: the row needs a user that permissions stop.
    fs::path unreadable;
};

// The test checks a row in full: the error code or a normal end, the exact order of screens and
// the exact set of new files. A surplus frame or file therefore fails a row just as a wrong error
// does.
struct BadInput {
    // Doubles as the test's name, so it must be unique and made of letters, digits and underscores
    // only, as GoogleTest demands of parameterized names.
    const char* label;
    // Lays out the scratch folder beyond the five sprite files.
    std::function<void(const GameFolder&, Layout&)> prepare;
    int error;  // 0: the game ends normally
    // The screens up to the end: 'W' for a key wait (intermission, win,
    // victory), 'F' for a frame.
    std::string screens;
    // Files the game makes, all empty.
    std::vector<std::string> created;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadInput. With it a failing row is shown by its label.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.label; }

class BadInputTable : public ::testing::TestWithParam<BadInput> {};

// What a game showed and how it ended, in a form that a child process can
// send back.
struct Played {
    GameEnd end;
    std::string order;
    bool victoryLast = false;           // the last wait shows the victory screen
    bool waitsAreIntermissions = true;  // every wait before an error is the next level's intermission
    bool displayClosed = false;

    // Writes the exit status in the first line, the three flags as digits in the second, the order
    // in the third and the report after that. An error 75 after `WFW` gives `1`, `011`, `WFW` and
    // the error line. of() reads the same sequence, so a new field must go into both, or it is
    // lost for rows that play in a child process.
    std::string text() const {
        return std::to_string(end.exitStatus) + "\n" + (victoryLast ? "1" : "0") + (waitsAreIntermissions ? "1" : "0") +
               (displayClosed ? "1" : "0") + "\n" + order + "\n" + end.report;
    }
    // Takes exactly what text() writes: stoi and at() throw on a missing number or flag. An empty
    // order is an empty line and reads back as such. The report is read up to its first line
    // break, which is enough for the one-line errors the table expects.
    static Played of(const std::string& text) {
        std::istringstream in(text);
        Played played;
        std::string flags;
        std::getline(in, flags);
        played.end.exitStatus = std::stoi(flags);
        std::getline(in, flags);
        played.victoryLast = flags.at(0) == '1';
        played.waitsAreIntermissions = flags.at(1) == '1';
        played.displayClosed = flags.at(2) == '1';
        std::getline(in, played.order);
        std::getline(in, played.end.report);
        return played;
    }
};

// Takes no argument and plays in the current folder, so the test can call it directly or from the
// lambda of a child process. The watch is attached to the host before the game starts; attached
// later it would miss the first screens.
Played play() {
    HeadlessHost host;
    GameWatch watch(host);
    Played played;
    played.end = playGame(host);
    played.order = watch.order;
    // The empty check comes first because back() on a list without waits is undefined, and rows
    // that fail before the first screen have none.
    played.victoryLast = !watch.waits.empty() &&
                         watch.waits.back().row(1) == fullRow("Cool: Quendrafel for two players wurde geschafft!!!!");
    // Runs only for a game that failed: a normal one ends on the win and victory waits, which are
    // no intermissions. Wait 0 must show level 1, wait 1 level 2 and so on, so `WFW` needs levels
    // 1 and 2. With no waits the flag stays true.
    for (std::size_t i = 0; played.end.exitStatus != 0 && i < watch.waits.size(); ++i) {
        played.waitsAreIntermissions =
            played.waitsAreIntermissions && watch.waits[i].level == static_cast<float>(i + 1);
    }
    played.displayClosed = host.displayClosed();
    return played;
}

// The order matters: the row lays out the folder, the contents are noted, the process moves to
// where the game is to run, the game plays, and only then are the end, the screens and the folder
// compared. Noting the contents after prepare keeps the row's own files from counting as the
// game's.
TEST_P(BadInputTable, EndsInItsOutcomeAndWritesNothingElse) {
    const BadInput& c = GetParam();
    GameFolder folder;
    writeTestSprites(folder);
    Layout layout;
    c.prepare(folder, layout);
    auto before = folderContents(folder.path());
    if (!layout.runIn.empty()) {
        // The process moves in before the removal below, so that the game starts in a folder that
        // no longer has a name.
        fs::current_path(layout.runIn);
    }
    if (layout.removed) {
        fs::remove(layout.runIn);
        // folderContents lists a folder with a trailing slash, here `gone/`. The removal was the
        // test's doing, so the entry leaves the expected contents.
        before.erase(fs::relative(layout.runIn, folder.path()).string() + "/");
    }
    Played played;
    if (layout.unreadable.empty()) {
        played = play();
    } else {
        // Permissions stop only a user who is not root.
        const Unprivileged run = runUnprivileged(folder.path(), [] { return play().text(); });
        if (!run.result) {
            GTEST_SKIP() << run.whyNot;
        }
        played = Played::of(*run.result);
    }
    fs::current_path(folder.path());

    if (c.error == 0) {
        EXPECT_EQ(played.end.exitStatus, 0) << played.end.report;
        EXPECT_EQ(played.end.report, "");
        EXPECT_TRUE(played.victoryLast) << "the game ends on the victory screen";
    } else {
        EXPECT_EQ(played.end.exitStatus, 1);
        EXPECT_TRUE(isErrorLine(played.end.report, c.error)) << played.end.report;
        EXPECT_TRUE(played.waitsAreIntermissions)
            << "every wait before an error is an intermission, the last one the failing level's";
    }
    EXPECT_EQ(played.order, c.screens);
    EXPECT_TRUE(played.displayClosed);

    auto wanted = before;
    // A created file must be absent beforehand; otherwise a file the row laid out itself and the
    // game emptied would pass as new.
    for (const auto& name : c.created) {
        EXPECT_EQ(before.count(name), 0U) << name << " was there before";
        wanted[name] = "";
    }
    // Names and contents are compared as one map, so a file that was changed, emptied or deleted
    // fails the row just like a surplus one.
    const auto after = folderContents(folder.path());
    EXPECT_EQ(after, wanted) << "the folder afterwards:" << describe(after) << "\nwanted:" << describe(wanted);
}

// LEV.INI as given, and A.LEV, a level of one frame.
auto listFile(std::string list) {
    // The list is captured by value, because the lambda is stored in the table and called after
    // this function has returned. Rows spell out each byte of LEV.INI, line breaks included, so
    // they can leave out the last one or put in a NUL or a Ctrl-Z.
    return [list](const GameFolder& folder, Layout&) {
        folder.write("LEV.INI", list);
        folder.write("A.LEV", quickLevel());
    };
}

// The game runs in the folder "game" of the scratch folder, which holds the
// sprites, LEV.INI as given, A.LEV, an empty folder LEVELS and UP, a link to
// the scratch folder.
auto inGameFolder(std::string list) {
    // With the game one folder below the scratch folder, an outward name such as ..\X.LEV still
    // points inside the scratch folder, where the final comparison would show a file made there.
    return [list](const GameFolder& folder, Layout& layout) {
        const fs::path game = folder.path() / "game";
        fs::create_directories(game / "LEVELS");
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.is_regular_file()) {
                fs::rename(entry.path(), game / entry.path().filename());
            }
        }
        folder.write("game/LEV.INI", list);
        folder.write("game/A.LEV", quickLevel());
        // UP leads back out of the game folder. UP\NEW.LEV must stop with error 75, whereas a new
        // file in the real folder LEVELS is created and played.
        fs::create_directory_symlink(folder.path(), game / "UP");
        layout.runIn = game;
    };
}

// A.LEV, then a second level whose file `make` lays out as B.LEV.
auto secondLevel(std::string name, std::function<void(const GameFolder&, Layout&)> make) {
    // A.LEV comes first so that one level has already been played when the second file is opened.
    // That decides the outcome: an empty or missing file plays on as the second level, but stops
    // the game with error 5 as the first.
    return [name, make](const GameFolder& folder, Layout& layout) {
        folder.writeLevelList({"A.LEV", name});
        folder.write("A.LEV", quickLevel());
        make(folder, layout);
    };
}

auto levelWithBytes(std::string bytes) {
    return [bytes](const GameFolder& folder, Layout&) { folder.write("B.LEV", bytes); };
}

void noFile(const GameFolder&, Layout&) {}

// One level, A.LEV, and the sprite file `name` laid out by `make`.
auto spriteFile(std::string name, std::function<void(const GameFolder&, const std::string&, Layout&)> make) {
    // The good sprite is removed before `make` runs, because a folder or a FIFO cannot be created
    // under a name in use. A `make` that does nothing leaves the sprite missing, and the game is
    // then expected to create it empty, as STEIN.SPR for Stein.spr.
    return [name, make](const GameFolder& folder, Layout& layout) {
        folder.writeLevelList({"A.LEV"});
        folder.write("A.LEV", quickLevel());
        fs::remove(folder.path() / name);
        make(folder, name, layout);
    };
}

auto spriteBytesOf(std::string bytes) {
    return [bytes](const GameFolder& folder, const std::string& name, Layout&) { folder.write(name, bytes); };
}

void folderInstead(const GameFolder& folder, const std::string& name, Layout&) {
    fs::create_directory(folder.path() / name);
}

void fifoInstead(const GameFolder& folder, const std::string& name, Layout&) {
    // Opening a FIFO for reading normally blocks until a writer comes, and here none does. A game
    // that opened it plainly would hang instead of stopping with error 75. ASSERT_EQ leaves only
    // this helper, not the test that called it.
    ASSERT_EQ(::mkfifo((folder.path() / name).c_str(), 0644), 0);
}

// Setting layout.unreadable sends the row to the child process. Played directly by root, the game
// could read the file regardless of its permissions, and the expected error 75 would not come.
void unreadable(const GameFolder& folder, const std::string& name, Layout& layout) {
    folder.write(name, std::string(400, '\1'));
    fs::permissions(folder.path() / name, fs::perms::none);
    layout.unreadable = folder.path() / name;
}

// Every flag after byte 540, where nothing is read.
std::string flagsPastTheEnd() {
    std::string bytes = quickLevel();
    // Cell value 2 is a flag. If any of these 60 extra bytes were read as cells, the level would
    // have flags left and run on past its single frame, which the expected `WFWFWW` would show.
    bytes += std::string(60, '\2');
    return bytes;
}

// A PNG picture's first bytes: "\x89PNG", a line break, Ctrl-Z, ...
const std::string kPngHeader{"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x02\x80", 20};

const std::string kOneLevel = "WFWW";
// The second level adds only its intermission and its frame: the win and victory waits come once,
// after the last level.
const std::string kTwoLevels = "WFWFWW";

// Among the expected codes, 64 goes with a name that is blank, holds a wildcard or leads out of
// the game folder, 75 with a file that cannot be opened, 76 with a folder that cannot be reached,
// and 5 with a first level that has no start. A list that cannot be read or taken in stops the
// game before any screen; a bad name in it shows only after the intermission of its level, so
// `WFW` means the second level failed.
INSTANTIATE_TEST_SUITE_P(Game, BadInputTable,
                         ::testing::
                             Values(
                                 // The level list.
                                 BadInput{"ListMissing",
                                          [](const GameFolder& f, Layout&) { f.write("A.LEV", quickLevel()); },
                                          53,
                                          "",
                                          {}},
                                 BadInput{"ListIsAFifo",
                                          [](const GameFolder& f, Layout& l) {
                                              fifoInstead(f, "LEV.INI", l);
                                              f.write("A.LEV", quickLevel());
                                          },
                                          75,
                                          "",
                                          {}},
                                 BadInput{"ListEmpty", listFile(""), 0, "WW", {}},
                                 BadInput{"List110Names",
                                          listFile(repeated("A.LEV\r\n", 110)),
                                          0,
                                          repeated("WF", 110) + "WW",
                                          {}},
                                 BadInput{"List111Names", listFile(repeated("A.LEV\r\n", 111)), 9, "", {}},
                                 BadInput{"ListEndingInBlanks", listFile("A.LEV\r\n   "), 62, "", {}},
                                 BadInput{"ListEndingInBlanksWithoutALineBreak",
                                          listFile("A.LEV\r\nA.LEV   "),
                                          0,
                                          "WFWFWW",
                                          {"A.LEV   "}},
                                 BadInput{"ListWithCtrlZBeforeMoreNames",
                                          listFile("A.LEV\r\n\x1a"
                                                   "C.LEV\r\n"),
                                          0,
                                          kOneLevel,
                                          {}},
                                 BadInput{"ListWithAnUnclosedQuote",
                                          listFile("A.LEV\r\n\"C.LEV\r\nD.LEV\r\n"),
                                          0,
                                          kTwoLevels,
                                          {"C.LEV\r\nD.LEV\r\n"}},
                                 BadInput{"ListOfBinaryGarbage", listFile(kPngHeader), 5, "W", {"\x89PNG"}},
                                 BadInput{"ListWithANulInAName", listFile(std::string("A.LEV\0\r\n", 8)), 75, "W", {}},
                                 BadInput{"ListWithANulInAFolderName",
                                          [](const GameFolder& f, Layout&) {
                                              // The name up to its NUL is a folder, which must not be taken for it.
                                              f.write("LEV.INI", std::string("A\0B\\A.LEV\r\n", 11));
                                              fs::create_directory(f.path() / "A");
                                              // A playable level waits in the folder A. A lookup
                                              // that cut the folder's name at the NUL would find
                                              // it and play a frame, so error 76 right after the
                                              // first wait shows that the whole name was used.
                                              f.write("A/A.LEV", quickLevel());
                                          },
                                          76,
                                          "W",
                                          {}},
                                 BadInput{"ListWithAWildcardInAName", listFile("A.LEV\r\n*.LEV\r\n"), 64, "WFW", {}},
                                 BadInput{"ListWithAQuestionMarkInTheFirstName", listFile("?.LEV\r\n"), 64, "W", {}},
                                 BadInput{"ListWithAnEmptyLine", listFile("A.LEV\r\n\r\nA.LEV\r\n"), 64, "WFW", {}},
                                 BadInput{
                                     "ListWithALineOfBlanks", listFile("A.LEV\r\n   \r\nA.LEV\r\n"), 64, "WFW", {}},
                                 BadInput{
                                     "ListWithAStrayLineFeedLine", listFile("A.LEV\r\n\nA.LEV\r\n"), 0, kTwoLevels, {}},
                                 BadInput{"ListWithUnixLineEndsAndATrailingEmptyLine",
                                          listFile("A.LEV\nA.LEV\n\n"),
                                          0,
                                          kTwoLevels,
                                          {}},
                                 // Names that lead out of the game folder, the folder "game" here.
                                 BadInput{"ListClimbingOutOfTheGameFolder",
                                          inGameFolder("A.LEV\r\n..\\X.LEV\r\n"),
                                          64,
                                          "WFW",
                                          {}},
                                 BadInput{"ListClimbingOutThroughASubFolder",
                                          inGameFolder("A.LEV\r\nLEVELS\\..\\..\\X.LEV\r\n"),
                                          64,
                                          "WFW",
                                          {}},
                                 BadInput{"ListNamingAnAbsolutePath",
                                          inGameFolder("A.LEV\r\n/etc/passwd\r\n"),
                                          64,
                                          "WFW",
                                          {}},
                                 BadInput{"ListNamingABackslashRootedPath",
                                          inGameFolder("A.LEV\r\n\\ETC\\NOLOGIN\r\n"),
                                          64,
                                          "WFW",
                                          {}},
                                 BadInput{"ListNamingAMissingFileBehindALinkedFolder",
                                          inGameFolder("A.LEV\r\nUP\\NEW.LEV\r\n"),
                                          75,
                                          "WFW",
                                          {}},
                                 BadInput{"ListNamingAFileInASubFolder",
                                          inGameFolder("A.LEV\r\nlevels\\..\\LEVELS\\new.lev\r\n"),
                                          0,
                                          kTwoLevels,
                                          {"game/LEVELS/NEW.LEV"}},
                                 BadInput{"ListWithANameOfSeveralMegabytes",
                                          listFile(std::string(3 << 20, 'A') + "\r\n"),
                                          75,
                                          "W",
                                          {}},
                                 // Level files, the second of two levels.
                                 BadInput{"LevelMissing", secondLevel("b.lev", noFile), 0, kTwoLevels, {"B.LEV"}},
                                 BadInput{"LevelEmpty", secondLevel("B.LEV", levelWithBytes("")), 0, kTwoLevels, {}},
                                 BadInput{"LevelShort",
                                          secondLevel("B.LEV", levelWithBytes(quickLevel().substr(0, 100))),
                                          0,
                                          kTwoLevels,
                                          {}},
                                 BadInput{"LevelLong",
                                          secondLevel("B.LEV", levelWithBytes(flagsPastTheEnd())),
                                          0,
                                          kTwoLevels,
                                          {}},
                                 BadInput{
                                     "LevelIsAFolder",
                                     secondLevel("B.LEV", [](const GameFolder& f,
                                                             Layout&) { fs::create_directory(f.path() / "B.LEV"); }),
                                     75,
                                     "WFW",
                                     {}},
                                 BadInput{"LevelIsAFifo",
                                          secondLevel("B.LEV", [](const GameFolder& f,
                                                                  Layout& l) { fifoInstead(f, "B.LEV", l); }),
                                          75,
                                          "WFW",
                                          {}},
                                 BadInput{"LevelUnreadable",
                                          secondLevel("B.LEV",
                                                      [](const GameFolder& f, Layout& layout) {
                                                          // The bytes are those of a playable level, so the
                                                          // permission alone makes the difference.
                                                          f.write("B.LEV", quickLevel());
                                                          fs::permissions(f.path() / "B.LEV", fs::perms::none);
                                                          layout.unreadable = f.path() / "B.LEV";
                                                      }),
                                          75,
                                          "WFW",
                                          {}},
                                 BadInput{"LevelInAFolderThatDoesNotExist",
                                          secondLevel("NOSUCH\\B.LEV", noFile),
                                          76,
                                          "WFW",
                                          {}},
                                 BadInput{
                                     "LevelInAFolderThatIsAFile", secondLevel("A.LEV\\B.LEV", noFile), 76, "WFW", {}},
                                 BadInput{"FirstLevelMissing", listFile("b.lev\r\n"), 5, "W", {"B.LEV"}},
                                 BadInput{"FirstLevelEmpty",
                                          [](const GameFolder& f, Layout&) {
                                              f.write("LEV.INI", "b.lev\r\n");
                                              // This is the state FirstLevelMissing leaves behind,
                                              // so starting the game again on the empty file it
                                              // made ends in the same error 5.
                                              f.write("B.LEV", "");
                                          },
                                          5,
                                          "W",
                                          {}},
                                 // Sprite files.
                                 BadInput{"SpriteMissing",
                                          spriteFile("Stein.spr", [](auto&&...) {}),
                                          0,
                                          kOneLevel,
                                          {"STEIN.SPR"}},
                                 BadInput{"SpriteEmpty", spriteFile("Obj.spr", spriteBytesOf("")), 0, kOneLevel, {}},
                                 BadInput{
                                     "SpriteShort", spriteFile("Fahne.spr", spriteBytesOf("\1\0\1")), 0, kOneLevel, {}},
                                 BadInput{"SpriteLong",
                                          spriteFile("Land.spr", spriteBytesOf(std::string(5000, '1'))),
                                          0,
                                          kOneLevel,
                                          {}},
                                 BadInput{"SpriteIsAFolder", spriteFile("Point.spr", folderInstead), 75, "", {}},
                                 BadInput{"SpriteIsAFifo", spriteFile("Land.spr", fifoInstead), 75, "", {}},
                                 BadInput{"SpriteUnreadable", spriteFile("Obj.spr", unreadable), 75, "", {}},
                                 BadInput{"SpritesInAFolderThatNoLongerExists",
                                          [](const GameFolder& f, Layout& layout) {
                                              // The game is started in a folder that is then removed.
                                              fs::create_directory(f.path() / "gone");
                                              // The sprites stay behind in the scratch folder, so
                                              // the game finds none here. In an existing folder a
                                              // missing sprite is created empty, but nothing can
                                              // be made in a removed one, hence error 76 and no
                                              // new files.
                                              layout.runIn = f.path() / "gone";
                                              layout.removed = true;
                                          },
                                          76,
                                          "",
                                          {}}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quendrafel::testing
