/*
 * Holds the level maker's view of a game folder against the game's own behaviour. The first group
 * hands the same list bytes to the tool's reader and to the game's and wants equal names and error
 * codes; the next looks up and reads single files; the last checks whole folders, one set of them
 * also played to the end on a headless host. The game side works through globals and files in the
 * current folder, so a case sets both up before it runs. Error codes travel as plain numbers, with
 * 0 for a game that no fatal error stops.
 */
#include "tools/maker/game_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"
#include "tests/support/unprivileged.hpp"
#include "tests/tools/maps.hpp"
#include "tools/maker/check_printing.hpp"
#include "tools/maker/level_check.hpp"

namespace quendrafel::maker {
namespace {

namespace fs = std::filesystem;
using quendrafel::testing::GameFolder;
using quendrafel::testing::levelBytes;
using quendrafel::testing::levelListText;
using quendrafel::testing::numberedLevelNames;

// What the game itself reads from the same bytes: the names, and the code
// of the fatal error that stops it (0 for none).
std::pair<std::vector<std::string>, int> gameReads(const std::string& bytes) {
    // The game's reader gets no bytes handed to it: it finds LEV.INI in the folder and leaves its
    // result in gameState and levelFiles. Both are set back first, or names and counts from an
    // earlier case could show up in this one.
    GameFolder folder;
    folder.write("LEV.INI", bytes);
    gameState = GameState{};
    levelFiles = LevelFiles{};
    int error = 0;
    try {
        // The qualified name picks the game's reader, which takes no argument, and not the tool's,
        // which takes the bytes and returns a LevelList.
        quendrafel::readLevelList();
    } catch (const ProgramEnd& end) {
        // The number follows "Error " in the report, and stoi stops at the first character that is
        // no digit. A report without a number there makes stoi throw, which fails the test instead
        // of passing as 0.
        error = std::stoi(end.report.substr(std::string("Error ").size()));
    }
    std::vector<std::string> names;
    // Names are counted from 1. The second bound keeps the index at kMostLevels or below, whatever
    // count a list with too many names leaves behind.
    for (int i = 1; i <= static_cast<int>(gameState.levelCount) && i <= kMostLevels; ++i) {
        names.push_back(levelFiles.names[static_cast<std::size_t>(i)]);
    }
    return {names, error};
}

// Only the text of a failure message: the comparison looks at the line before it, and this shows
// what the check found for the list and for each level.
std::string describe(const ListReport& list) {
    std::string text;
    for (const auto& finding : list.findings) {
        text += formatFinding(finding);
    }
    for (const auto& entry : list.entries) {
        text += "level " + std::to_string(entry.number) + ":\n" + formatLevelReport(entry.report, false);
    }
    return text;
}

std::string manyNames(int count) { return levelListText(numberedLevelNames(count)); }

struct ListCase {
    const char* label;
    std::string bytes;
    std::vector<std::string> names;
    int error;
};

// GoogleTest finds this by argument lookup and prints the label in place of the raw bytes of the
// case.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.label; }

class LevelListReading : public ::testing::TestWithParam<ListCase> {};

TEST_P(LevelListReading, ReadsWhatTheGameReads) {
    const ListCase c = GetParam();
    const LevelList list = readLevelList(c.bytes);
    EXPECT_EQ(list.names, c.names);
    EXPECT_EQ(list.fatalError.value_or(0), c.error);
    // The expected values stand in the table and are also compared with the game, so a mistake
    // shared by the table and the tool still shows.
    const auto [game_names, game_error] = gameReads(c.bytes);
    EXPECT_EQ(list.names, game_names);
    EXPECT_EQ(list.fatalError.value_or(0), game_error);
}

const std::vector<std::string> kAB{"A.LEV", "B.LEV"};

// Names110 and Names111 lie on either side of the limit: the 111th name brings error 9, while the
// 110 before it stay in the list. In the same way OnlyBlanksAfterTheLastLine ends in error 62 with
// A.LEV already read, so names and error are both compared even when reading fails. The label
// becomes part of the test's name, so it may hold only letters and digits and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelListReading,
    ::testing::Values(ListCase{"OneALine", "A.LEV\r\nB.LEV\r\n", kAB, 0},
                      ListCase{"NoLastLineBreak", "A.LEV\r\nB.LEV", kAB, 0},
                      ListCase{"AnEndOfFileMark", "A.LEV\r\n\x1a junk", {"A.LEV"}, 0}, ListCase{"Empty", "", {}, 0},
                      ListCase{"BlanksBeforeAndAfterAName", "  A.LEV  \r\n", {"A.LEV  "}, 0},
                      ListCase{"ACommaSplitsALine", "A.LEV,B.LEV\r\n", kAB, 0},
                      ListCase{"QuotesKeepAComma", "\"A,B.LEV\"\r\nC.LEV\r\n", {"A,B.LEV", "C.LEV"}, 0},
                      ListCase{"AnEmptyLineIsAnEmptyName", "A.LEV\r\n\r\nB.LEV\r\n", {"A.LEV", "", "B.LEV"}, 0},
                      ListCase{"TabsAreLeftOut", "A\t.LEV\r\n", {"A.LEV"}, 0},
                      ListCase{"LineFeedsAlone", "A.LEV\nB.LEV\n", kAB, 0},
                      ListCase{"AStrayLineFeedLine", "A.LEV\r\n\nB.LEV\r\n", kAB, 0},
                      ListCase{"ALineFeedAfterAComma", "A.LEV,\nB.LEV\r\n", kAB, 0},
                      ListCase{"ALineFeedFirst", "\nA.LEV\r\n", {"A.LEV"}, 0},
                      ListCase{"LineFeedThenCarriageReturn", "A.LEV\n\rB.LEV\r\n", kAB, 0},
                      ListCase{"OnlyBlanksAfterTheLastLine", "A.LEV\r\n   ", {"A.LEV"}, 62},
                      ListCase{"Names110", manyNames(110), numberedLevelNames(110), 0},
                      ListCase{"Names111", manyNames(111), numberedLevelNames(110), 9}),
    [](const auto& info) { return std::string(info.param.label); });

// The note needs a list without a single CR LF: one such line among the others, as in the second
// list, is enough to turn it off.
TEST(LevelListReading, NotesLinesEndedByALineFeedAlone) {
    EXPECT_TRUE(readLevelList("A.LEV\nB.LEV\n").unixLineEnds);
    EXPECT_FALSE(readLevelList("A.LEV\r\nB.LEV\n").unixLineEnds);
    EXPECT_FALSE(readLevelList("A.LEV\r\nB.LEV\r\n").unixLineEnds);
}

TEST(GameFileLookup, FindsFilesAsTheGameDoes) {
    GameFolder folder;
    folder.write("level1.lev", "x");
    fs::create_directory(folder.path() / "Sub");
    // The temporary stream closes at the end of the statement, so the byte is in the file before
    // the lookup reads it.
    std::ofstream(folder.path() / "Sub" / "Deep.Lev") << "y";
    fs::create_directory(folder.path() / "AFOLDER");
    // The link's target does not exist. A lookup that follows the link would take the name as
    // free, so the link itself has to be noticed.
    fs::create_symlink("NOWHERE.LEV", folder.path() / "GONE.LEV");
    struct Case {
        const char* name;
        GameFile::Outcome outcome;
        // The path expected back, relative to the folder and in the spelling on disk. A missing
        // file keeps the spelling asked for, and a missing folder on the way is itself the path,
        // as NOPE is for NOPE/DEEP.LEV. With nullptr the path is not compared.
        const char* found;
    };
    for (const Case c :
         {Case{"LEVEL1.LEV", GameFile::Outcome::kRead, "level1.lev"},
          Case{"Level1.Lev", GameFile::Outcome::kRead, "level1.lev"},
          Case{"sub\\deep.lev", GameFile::Outcome::kRead, "Sub/Deep.Lev"},
          Case{"SUB/DEEP.LEV", GameFile::Outcome::kRead, "Sub/Deep.Lev"},
          Case{"LEVEL2.LEV", GameFile::Outcome::kMissing, "LEVEL2.LEV"},
          Case{"gone.lev", GameFile::Outcome::kStops, "GONE.LEV"},  // a link to nothing is not missing
          Case{"NOPE/DEEP.LEV", GameFile::Outcome::kStops, "NOPE"},
          Case{"afolder", GameFile::Outcome::kStops, "AFOLDER"}, Case{"", GameFile::Outcome::kStops, nullptr},
          Case{"LEVEL*.LEV", GameFile::Outcome::kStops, nullptr}}) {
        const GameFile file = readGameFile(folder.path(), c.name, 540);
        EXPECT_EQ(file.outcome, c.outcome) << c.name;
        if (c.found != nullptr) {
            EXPECT_EQ(file.path, folder.path() / c.found) << c.name;
        }
    }
}

TEST(GameFileLookup, ReadsNoFurtherThanTheGame) {
    GameFolder folder;
    folder.write("BIG.LEV", std::string(10000, '\2'));
    const GameFile file = readGameFile(folder.path(), "big.lev", 540);
    ASSERT_EQ(file.outcome, GameFile::Outcome::kRead);
    // The limit cuts the bytes but not the size: of 10000 bytes 540 are kept, and size still tells
    // the whole length, so a caller can see that the file goes on.
    EXPECT_EQ(file.bytes, std::string(540, '\2'));
    EXPECT_EQ(file.size, 10000U);

    // A file given by its path: a link to nothing is not a missing file.
    fs::create_symlink("NOWHERE.LEV", folder.path() / "GONE.LEV");
    EXPECT_EQ(readFileAt(folder.path() / "GONE.LEV", 540).outcome, GameFile::Outcome::kStops);
    EXPECT_EQ(readFileAt(folder.path() / "NONE.LEV", 540).outcome, GameFile::Outcome::kMissing);

    // Standard input: the whole length counted, the start kept.
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fwrite(std::string(10000, '\3').data(), 1, 10000, stream);
    // Writing leaves the position at the end. C also asks for a repositioning between writing to a
    // stream and reading from it.
    std::rewind(stream);
    const GameFile piped = readStream(stream, 540);
    // readStream leaves the stream open for its caller, so the test closes it, and a file from
    // tmpfile is deleted with that.
    std::fclose(stream);
    EXPECT_EQ(piped.bytes, std::string(540, '\3'));
    EXPECT_EQ(piped.size, 10000U);
}

TEST(GameFileLookup, NamesShowControlBytesSpeltOutAndBlanksAsBlanks) {
    // Bytes below 0x20 and the byte 0x7f turn into a backslash, an x and two lower-case hex
    // digits. The blank, the tilde (0x7e) just below 0x7f and the high byte 0xA0 go through as
    // they are.
    EXPECT_EQ(quotedName("A B\x01\x1f\x7f~\xA0"), "\"A B\\x01\\x1f\\x7f~\xA0\"");
}

// A game folder "game" inside the scratch folder: LEV.INI names A.LEV (a
// level of one frame) and then a second name, and `make` lays out what that
// name meets.
struct FolderCase {
    const char* label;
    // A std::string and not a plain pointer, because one case has a NUL inside the name.
    std::string secondName;
    // Runs after A.LEV and LEV.INI are written, so it can add files beside them or put something
    // else in the list's place.
    std::function<void(const fs::path& game)> make;
    int error;  // the game's fatal error, 0 when it reaches its victory screen
    // Permissions in the layout, which stop only a user who is not root.
    bool unprivileged = false;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.label; }

class PredictionAgainstTheGame : public ::testing::TestWithParam<FolderCase> {};

// What check says the game does, then what the game does.
TEST_P(PredictionAgainstTheGame, CheckForetellsTheGamesOutcome) {
    const FolderCase& c = GetParam();
    GameFolder scratch;
    // The game gets a folder of its own one level down, so that names and links that climb out
    // still land inside the scratch folder, where a change to the files would be noticed.
    const fs::path game = scratch.path() / "game";
    fs::create_directory(game);
    fs::current_path(game);
    quendrafel::testing::writeTestSprites(scratch);
    // The test sprites are written to the scratch folder itself, but the game runs one level
    // below, so they move there.
    for (const char* sprite : {"Obj.spr", "Stein.spr", "Fahne.spr", "Point.spr", "Land.spr"}) {
        fs::rename(scratch.path() / sprite, game / sprite);
    }
    scratch.write("game/A.LEV", levelBytes({{{5, 3}, 5}}));
    scratch.write("game/LEV.INI", "A.LEV\r\n" + c.secondName + "\r\n");
    c.make(game);

    // Check's forecast, whether checking left the folder as it was, and the
    // game's outcome, as one line that a child process can send back.
    const auto forecastAndPlay = [&] {
        // The order matters here: snapshot, check, compare, and only then play. The game may
        // create a missing level, so played first it would give the check a different folder, and
        // compared last its new file would be blamed on the check.
        const auto before = quendrafel::testing::folderContents(scratch.path());
        const auto list = checkLevelList(game / "LEV.INI");
        if (!list) {
            return std::string("no list");
        }
        // The first error met is the one that ends the game: the list's own, then that of the
        // earliest level with one. For AFolder the list and A.LEV give 0 and B.LEV gives 75, so 75
        // is foretold.
        int predicted = list->fatalError;
        for (const auto& entry : list->entries) {
            if (predicted == 0) {
                predicted = entry.fatalError;
            }
        }
        const bool unchanged = quendrafel::testing::folderContents(scratch.path()) == before;
        HeadlessHost host;
        quendrafel::testing::GameWatch watch(host);
        const quendrafel::testing::GameEnd end = quendrafel::testing::playGame(host);
        const int played = end.exitStatus == 0 ? 0 : std::stoi(end.report.substr(std::string("Error ").size()));
        // A changed folder adds words to the first line, so "check 0 (changing the folder), game
        // 0" fails the comparison although both codes are right.
        return "check " + std::to_string(predicted) + (unchanged ? "" : " (changing the folder)") + ", game " +
               std::to_string(played) + "\n" + describe(*list);
    };
    std::string outcome;
    if (c.unprivileged) {
        const auto run = quendrafel::testing::runUnprivileged(scratch.path(), forecastAndPlay);
        // No result means that the case could not be run without root's rights. It is then skipped
        // with the reason, since running it as root would prove nothing about permissions.
        if (!run.result) {
            GTEST_SKIP() << run.whyNot;
        }
        outcome = *run.result;
    } else {
        outcome = forecastAndPlay();
    }
    const std::string wanted = "check " + std::to_string(c.error) + ", game " + std::to_string(c.error);
    // Only the first line counts; the rest is there for the failure message. "no list" has no line
    // break, so find gives npos and the whole text is compared, and fails.
    EXPECT_EQ(outcome.substr(0, outcome.find('\n')), wanted) << outcome;
}

void nothing(const fs::path&) {}

// The written list has to go first: create_directory throws on an existing file, and mkfifo merely
// returns an error that is not looked at here, which would leave an ordinary list in place.
void replaceList(const fs::path& game, const std::function<void(const fs::path&)>& make) {
    fs::remove(game / "LEV.INI");
    make(game / "LEV.INI");
}

// The bytes are copied into the returned function, which runs long after this call is over. It
// overwrites the whole LEV.INI, second name included, and binary mode keeps the line ends as
// given.
std::function<void(const fs::path&)> listOf(std::string bytes) {
    return [bytes](const fs::path& game) { std::ofstream(game / "LEV.INI", std::ios::binary) << bytes; };
}

// Missing expects 0 but TheFirstLevelIsMissing expects 5: the game creates a later level that is
// not there, but not the first. The NUL case passes its length, 7, because a string built from the
// pointer alone would end after B.LEV. A plain open of a FIFO without a writer waits, and
// /dev/zero has no end, so the check has to turn such files down without trying to read them
// through.
INSTANTIATE_TEST_SUITE_P(
    Folders, PredictionAgainstTheGame,
    ::testing::Values(
        FolderCase{"AllThere", "A.LEV", nothing, 0}, FolderCase{"Missing", "NEW.LEV", nothing, 0},
        FolderCase{"InASubFolder", "levels\\b.lev",
                   [](const fs::path& game) {
                       // The list says levels\b.lev, so both the backslash and the letter case
                       // have to be translated to find this file.
                       fs::create_directory(game / "LEVELS");
                       std::ofstream(game / "LEVELS/B.LEV") << levelBytes({{{5, 3}, 5}});
                   },
                   0},
        FolderCase{"AFolder", "B.LEV", [](const fs::path& game) { fs::create_directory(game / "B.LEV"); }, 75},
        FolderCase{"AFifo", "B.LEV", [](const fs::path& game) { ::mkfifo((game / "B.LEV").c_str(), 0644); }, 75},
        FolderCase{"ALinkToADevice", "B.LEV",
                   [](const fs::path& game) { fs::create_symlink("/dev/zero", game / "B.LEV"); }, 75},
        FolderCase{"ALinkToNothing", "B.LEV",
                   [](const fs::path& game) { fs::create_symlink("NOWHERE.LEV", game / "B.LEV"); }, 76},
        FolderCase{"ANulInTheName", std::string("B.LEV\0X", 7), nothing, 75},
        FolderCase{"ANameTooLong", std::string(5000, 'B'), nothing, 75},
        FolderCase{"AMissingFolder", "NONE\\B.LEV", nothing, 76}, FolderCase{"AWildcard", "B*.LEV", nothing, 64},
        FolderCase{"AnAbsoluteName", "/etc/passwd", nothing, 64},
        FolderCase{"ClimbingOut", "..\\game\\A.LEV", nothing, 64},
        FolderCase{"BehindALinkedFolder", "UP\\NEW.LEV",
                   [](const fs::path& game) { fs::create_directory_symlink(game.parent_path(), game / "UP"); }, 75},
        FolderCase{"Unreadable", "B.LEV",
                   [](const fs::path& game) {
                       // The stream is closed at the end of this statement, so the level is
                       // complete before the next one takes all permissions away.
                       std::ofstream(game / "B.LEV") << levelBytes({{{5, 3}, 5}});
                       fs::permissions(game / "B.LEV", fs::perms::none);
                   },
                   75, true},
        FolderCase{"AnEmptyName", "", nothing, 64}, FolderCase{"TheListEndsInBlanks", "", listOf("A.LEV\r\n   "), 62},
        FolderCase{"TheListHolds111Names", "", listOf(manyNames(111)), 9},
        FolderCase{"TheListHasUnixLineEnds", "", listOf("A.LEV\nA.LEV\n\n"), 0},
        FolderCase{"TheFirstLevelIsMissing", "", listOf("NEW.LEV\r\n"), 5},
        FolderCase{
            "TheListIsAFolder", "",
            [](const fs::path& game) { replaceList(game, [](const fs::path& list) { fs::create_directory(list); }); },
            75},
        FolderCase{
            "TheListIsAFifo", "",
            [](const fs::path& game) { replaceList(game, [](const fs::path& list) { ::mkfifo(list.c_str(), 0644); }); },
            75}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ListCheck, SaysForEachLevelWhatTheGameDoes) {
    using testing::mapWith;
    GameFolder folder;
    folder.write("GOOD.LEV", buildLevelFile(mapWith({{{5, 5}, 'S'}, {{9, 9}, 'F'}}), "good.txt"));
    folder.write("NOSTART.LEV", buildLevelFile(mapWith({{{9, 9}, 'F'}}), "nostart.txt"));
    // GOOD.LEV stands first and last, in two spellings. The last entry is still checked and gets
    // the same verdict, although the game stops at the wildcard before it.
    folder.write("LEV.INI", "good.lev\r\nNOSTART.LEV\r\nMISSING.LEV\r\nBAD*.LEV\r\nGOOD.LEV\r\n");
    const auto list = checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->entries.size(), 5U);
    const auto verdict = [&](std::size_t i) { return list->entries[i].report.verdict; };
    EXPECT_EQ(verdict(0), Verdict::kCompletable);
    EXPECT_EQ(verdict(1), Verdict::kCannotCheck);
    // The game creates a missing later level empty: over after its first frame.
    EXPECT_EQ(verdict(2), Verdict::kEndsAtOnce);
    EXPECT_EQ(verdict(3), Verdict::kGameStops);
    EXPECT_EQ(verdict(4), Verdict::kCompletable);
    // The level at which the game stops counts as reached, the one behind it does not. A level
    // that cannot be checked or ends at once, as the second and third here, does not cut off those
    // after it.
    EXPECT_TRUE(list->entries[3].reached);
    EXPECT_FALSE(list->entries[4].reached);
    // Checking creates nothing, unlike the game.
    EXPECT_FALSE(folder.exists("MISSING.LEV"));
}

TEST(ListCheck, AMissingFirstLevelStopsTheGame) {
    GameFolder folder;
    folder.write("LEV.INI", "GONE.LEV\r\n");
    const auto list = checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->entries.size(), 1U);
    // As the first name a missing level stops the game, where in a later place it would be created
    // empty and only end at once.
    EXPECT_EQ(list->entries[0].report.verdict, Verdict::kGameStops);
    // A list that is not there gives no result at all, unlike one that is a folder or a FIFO,
    // which gives a list with a fatal error.
    EXPECT_FALSE(checkLevelList(folder.path() / "NOLIST.INI"));
}

}  // namespace
}  // namespace quendrafel::maker
