/*
 * Checks how the services find, open, read and close game files, and which error number ends the
 * program when that fails. Tests lay out real files in a scratch folder, open them by game-style
 * names and compare the items or bytes read, the code from fatalCode and often the folder's
 * contents afterwards. One file is open at a time: readItem, readChars and atEndOfFile work on
 * whichever was opened last. Text files split into items and must exist, while a missing byte file
 * is created empty. Later tests keep names from leading out of the game folder and creation from
 * going through links.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/services/services_fixture.hpp"
#include "tests/support/unprivileged.hpp"

namespace quendrafel::testing {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ServicesTest {
protected:
    // The scratch folder is also the current folder: tests mix folder.write with bare relative
    // paths given to std::filesystem, and both must mean the same place.
    GameFolder folder;
};

// Every item of a text file, read as the level list is: until atEndOfFile.
std::vector<std::string> allItems() {
    std::vector<std::string> items;
    // The limit turns a reader that does not reach the end into a failed comparison instead of an
    // endless loop.
    while (!atEndOfFile() && items.size() < 100) {
        items.push_back(readItem());
    }
    return items;
}

struct ItemCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> items;
};

void PrintTo(const ItemCase& c, std::ostream* out) { *out << c.name; }

// Derives from FilesTest rather than ServicesTest so that every case gets a scratch folder.
class ReadItemTest : public FilesTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ReadItemTest, SplitsTheFileIntoItems) {
    folder.write("LIST.TXT", GetParam().bytes);
    openTextFile("LIST.TXT");
    EXPECT_EQ(allItems(), GetParam().items);
    // Fails too if allItems stopped at its limit with text still left.
    EXPECT_TRUE(atEndOfFile());
    closeFile();
}

using namespace std::string_literals;

// A comma or a carriage return ends an item even when nothing stands before it, so "1,2,,3" has
// four items with the third empty. Extra line feeds do not make empty items: "a\nb\n\nc" has
// three. Literals with \x1A are split before a letter such as "c" or "b", which would otherwise be
// read as another hex digit. The case with a zero byte needs the s suffix to keep its full length.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadItemTest,
    ::testing::Values(ItemCase{"spaces_comma_quotes", "  abc , \"d,e\"\r\nx", {"abc ", "d,e", "x"}},
                      ItemCase{"one_a_line", "ONE.LEV\r\nTWO.LEV\r\n", {"ONE.LEV", "TWO.LEV"}},
                      ItemCase{"commas", "1,2,,3", {"1", "2", "", "3"}},
                      ItemCase{"empty_lines", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
                      ItemCase{"trailing_blanks_kept", "abc  \r\nd", {"abc  ", "d"}},
                      ItemCase{"tabs_left_out", "a\tb\t\r\n\tc", {"ab", "c"}},
                      ItemCase{"lone_line_feed_ends_an_item", "a\nb\n\nc", {"a", "b", "c"}},
                      ItemCase{"line_feed_before_an_item_left_out", "\nA\r\n\nB\r\n", {"A", "B"}},
                      ItemCase{"line_feed_after_a_comma_left_out", "A,\nB\r\n", {"A", "B"}},
                      ItemCase{"blanks_and_tabs_before_a_line_feed_left_out", " \t\nA", {"A"}},
                      ItemCase{"line_feed_then_carriage_return_one_line_end", "A\n\rB\r\n", {"A", "B"}},
                      ItemCase{"line_feed_then_comma_one_end", "A\n\t,B", {"A", "B"}},
                      ItemCase{"line_feed_after_a_trailing_blank", "A \nB", {"A ", "B"}},
                      ItemCase{"line_feed_then_ctrl_z", "A\n\x1a", {"A"}},
                      ItemCase{"lone_carriage_return", "a\rb", {"a", "b"}},
                      ItemCase{"ctrl_z_ends_the_file",
                               "a\r\nb\x1A"
                               "c\r\nd",
                               {"a", "b"}},
                      ItemCase{"ctrl_z_after_line_end", "a\r\n\x1A", {"a"}},
                      ItemCase{"quotes_keep_commas_and_line_ends", "\"a,b\r\nc\",d", {"a,b\r\nc", "d"}},
                      ItemCase{"quote_then_blanks_then_comma", "\"a\" \t\n ,b", {"a", "b"}},
                      ItemCase{"quote_then_line_end", "\"a\"\r\n\"b\"", {"a", "b"}},
                      ItemCase{"quote_keeps_blanks", "\"  a \"", {"  a "}},
                      ItemCase{"empty_quotes", "\"\",x", {"", "x"}},
                      ItemCase{"quote_runs_to_the_end", "\"abc", {"abc"}},
                      ItemCase{"quote_keeps_ctrl_z",
                               "\"a\x1A"
                               "b\"",
                               {"a\x1A"
                                "b"}},
                      ItemCase{"other_bytes_belong_to_the_item", "a\"b\xE9\x01\r\n", {"a\"b\xE9\x01"}},
                      ItemCase{"last_line_without_break", "x", {"x"}},
                      ItemCase{"no_length_limit", std::string(1000, 'q') + "\r\n", {std::string(1000, 'q')}},
                      // Past the longest path only enough is kept to tell
                      // that no file has such a name; the next item is whole.
                      ItemCase{"cut_past_the_longest_path",
                               std::string(longestName() + 1000, 'q') + "\r\nx",
                               {std::string(longestName() + 1, 'q'), "x"}},
                      ItemCase{"zero_bytes", "a\0b\r\n"s, {"a\0b"s}}));

TEST_F(FilesTest, AtEndOfFileTakesNothing) {
    folder.write("LIST.TXT", "first,second");
    openTextFile("LIST.TXT");
    EXPECT_FALSE(atEndOfFile());
    // Asked twice, because a check that used up a character would spoil the first item or the
    // second answer.
    EXPECT_FALSE(atEndOfFile());
    EXPECT_EQ(readItem(), "first");
    EXPECT_EQ(readItem(), "second");
    EXPECT_TRUE(atEndOfFile());
    EXPECT_TRUE(atEndOfFile());
}

struct PastEndCase {
    const char* name;
    std::string bytes;
    int itemsBefore;
};

void PrintTo(const PastEndCase& c, std::ostream* out) { *out << c.name; }

class ReadPastEndTest : public FilesTest, public ::testing::WithParamInterface<PastEndCase> {};

// An item that is empty and an item that is not there differ: "1,,2" has an empty one, but reading
// with no item left ends the program.
TEST_P(ReadPastEndTest, IsFatalError62) {
    folder.write("LIST.TXT", GetParam().bytes);
    openTextFile("LIST.TXT");
    // Takes the items that do exist, so that the failing read is the first one past them.
    for (int i = 0; i < GetParam().itemsBefore; ++i) {
        readItem();
    }
    EXPECT_EQ(fatalCode([] { readItem(); }), 62);
}

// Blanks alone do not make an item. After "a," the two blanks are skipped, the end mark is met and
// the read fails instead of giving an empty text.
INSTANTIATE_TEST_SUITE_P(Files, ReadPastEndTest,
                         ::testing::Values(PastEndCase{"empty_file", "", 0}, PastEndCase{"only_ctrl_z", "\x1A", 0},
                                           PastEndCase{"after_the_last_item", "a", 1},
                                           PastEndCase{"after_the_last_line", "a\r\n", 1},
                                           PastEndCase{"blanks_after_the_last_line", "a\r\n   ", 1},
                                           PastEndCase{"blanks_before_ctrl_z", "a,  \x1A", 1},
                                           PastEndCase{"only_blanks", "    ", 0}));

TEST_F(FilesTest, BlanksAfterTheLastLineAreNotTheEndOfTheFile) {
    // The level list reader stops on atEndOfFile, so such a file ends the
    // game with error 62 rather than giving an empty name.
    folder.write("LIST.TXT", "a\r\n  ");
    openTextFile("LIST.TXT");
    EXPECT_EQ(readItem(), "a");
    // Two blanks are still unread, so the answer is false although no item follows. Another
    // readItem here would be error 62.
    EXPECT_FALSE(atEndOfFile());
}

TEST_F(FilesTest, ByteFileGivesItsBytesThenEmptyTexts) {
    // The s suffix keeps the leading zero byte, at which a plain C string would already end.
    folder.write("THREE.BIN", "\x00\xFF\x1A"s);
    openByteFile("THREE.BIN");
    EXPECT_EQ(charCode(readChars(1)), 0);
    EXPECT_EQ(charCode(readChars(1)), 255);
    EXPECT_EQ(charCode(readChars(1)), 26);  // no end mark in a byte file
    // Reading past the end of a byte file can be repeated and is not an error, unlike readItem.
    // The code -1 sets the empty text apart from a real zero byte, which gives 0.
    for (int i = 0; i < 3; ++i) {
        const std::string rest = readChars(1);
        EXPECT_EQ(rest, "");
        EXPECT_EQ(charCode(rest), -1);
    }
    closeFile();
}

TEST_F(FilesTest, ReadCharsGivesFewerNearTheEnd) {
    folder.write("FIVE.BIN", "abcde");
    openByteFile("five.bin");
    EXPECT_EQ(readChars(2), "ab");
    EXPECT_EQ(readChars(0), "");
    // Five are asked for and three are left; the short answer is the sign that the file ends here.
    EXPECT_EQ(readChars(5), "cde");
    EXPECT_EQ(readChars(5), "");
    closeFile();
}

TEST_F(FilesTest, CharCodeIsTheFirstCharactersCode) {
    EXPECT_EQ(charCode("A"), 65);
    EXPECT_EQ(charCode("AB"), 65);
    // A byte above 127 must come out positive, also where char is signed and would make it -23.
    EXPECT_EQ(charCode("\xE9"), 233);
    EXPECT_EQ(charCode("\0"s), 0);
    EXPECT_EQ(charCode(""), -1);
}

TEST_F(FilesTest, NamesMatchWithoutRegardToCase) {
    folder.write("Obj.spr", "sprite");
    folder.write("lev.ini", "ONE.LEV");
    fs::create_directory("levels");
    folder.write("levels/ONE.LEV", "level");
    fs::create_directory("Deep");
    fs::create_directory("Deep/er");
    folder.write("Deep/er/x.Dat", "deep");

    openByteFile("Obj.spr");
    EXPECT_EQ(readChars(6), "sprite");
    // Opened again without closing: the second open starts from the first byte, so the full text
    // comes back.
    openByteFile("OBJ.SPR");
    EXPECT_EQ(readChars(6), "sprite");
    openTextFile("LEV.INI");
    EXPECT_EQ(readItem(), "ONE.LEV");
    // Backslash and slash both separate folders, and case is ignored in folder names as well as in
    // the file name.
    openByteFile("levels\\one.lev");
    EXPECT_EQ(readChars(5), "level");
    openTextFile("LEVELS/One.Lev");
    EXPECT_EQ(readItem(), "level");
    openByteFile("deep\\ER\\X.DAT");
    EXPECT_EQ(readChars(4), "deep");
    closeAllFiles();
    // The list is in byte order, so capitals come before small letters. No upper-case twin such as
    // OBJ.SPR may have appeared.
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"Deep", "Obj.spr", "lev.ini", "levels"}))
        << "finding a file creates nothing";
}

// Opening is enough to create the file, even when it is then only read. Looking for a file this
// way therefore leaves an empty one behind.
TEST_F(FilesTest, AMissingByteFileIsCreatedEmptyUnderTheUpperCaseName) {
    openByteFile("Stein.spr");
    EXPECT_EQ(readChars(1), "");
    closeFile();
    EXPECT_EQ(folder.files(), std::vector<std::string>{"STEIN.SPR"});
    EXPECT_EQ(folder.read("STEIN.SPR"), "");

    // The created file is found again under any spelling, not made twice.
    openByteFile("stein.SPR");
    closeFile();
    EXPECT_EQ(folder.files(), std::vector<std::string>{"STEIN.SPR"});

    fs::create_directory("levels");
    // The folder that exists keeps its own spelling, "levels", and just the new file's name is put
    // in capitals.
    openByteFile("Levels\\neu.lev");
    closeFile();
    EXPECT_TRUE(folder.exists("levels/NEU.LEV"));
    EXPECT_EQ(folder.read("levels/NEU.LEV"), "");
}

TEST_F(FilesTest, OpeningAMissingTextFileIsError53AndCreatesNothing) {
    EXPECT_EQ(fatalCode([] { openTextFile("LEV.INI"); }), 53);
    EXPECT_TRUE(folder.files().empty());
}

class BadNameTest : public FilesTest, public ::testing::WithParamInterface<const char*> {};

// The name has to be refused before a byte file is created: on Linux "*" and "?" are legal in file
// names, so the system itself would not object.
TEST_P(BadNameTest, IsError64ForBothKindsOfFile) {
    const std::string name = GetParam();
    EXPECT_EQ(fatalCode([&] { openTextFile(name); }), 64);
    EXPECT_EQ(fatalCode([&] { openByteFile(name); }), 64);
    EXPECT_TRUE(folder.files().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, BadNameTest, ::testing::Values("", "*", "?", "*.spr", "LEV?.INI", "levels\\*.lev"));

// The name is found, so this is neither error 53 nor a reason to create a file. "." names the game
// folder itself and gets the same answer.
TEST_F(FilesTest, AFolderInPlaceOfTheFileIsError75) {
    fs::create_directory("Obj.spr");
    EXPECT_EQ(fatalCode([] { openByteFile("OBJ.SPR"); }), 75);
    EXPECT_EQ(fatalCode([] { openTextFile("obj.spr"); }), 75);
    EXPECT_EQ(fatalCode([] { openTextFile("."); }), 75);
}

TEST_F(FilesTest, WhatPermissionsForbidIsError75) {
    folder.write("LEV.INI", "x");
    fs::permissions("LEV.INI", fs::perms::none);
    fs::create_directory("locked");
    // The folder can be listed and entered but not written to, so the lookup in it works and just
    // the creation fails.
    fs::permissions("locked",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root passes over permission bits, so the opens have to run as an ordinary user. The three
    // codes come back as one text.
    const Unprivileged run = runUnprivileged(folder.path(), [this] {
        return std::to_string(fatalCode([] { openTextFile("LEV.INI"); })) + " " +
               std::to_string(fatalCode([] { openByteFile("lev.ini"); })) + " " +
               std::to_string(fatalCode([] { openByteFile("locked\\NEW.LEV"); }));
    });
    // The rights are given back before the test can be skipped, so that the scratch folder can be
    // cleared away in either case.
    fs::permissions("locked", fs::perms::owner_all);
    if (!run.result) {
        GTEST_SKIP() << run.whyNot;
    }
    EXPECT_EQ(*run.result, "75 75 75") << "unreadable as text, unreadable as bytes, not creatable";
    EXPECT_FALSE(folder.exists("locked/NEW.LEV"));
}

// Needs a file system that tells case apart, since otherwise these names would be one file.
TEST_F(FilesTest, OfTwoSpellingsTheExactUpperCaseOneThenTheFirstInByteOrder) {
    folder.write("a.lev", "lower");
    folder.write("A.LEV", "upper");
    folder.write("x.Dat", "x.Dat");
    folder.write("X.dat", "X.dat");
    folder.write("x.dat", "x.dat");
    // The spelling asked for does not decide: a.lev exists exactly as written, yet A.LEV is taken.
    openByteFile("a.lev");
    EXPECT_EQ(readChars(5), "upper");
    openTextFile("a.LEV");
    EXPECT_EQ(readItem(), "upper");
    openByteFile("X.DAT");
    EXPECT_EQ(readChars(5), "X.dat") << "'X' sorts before 'x', 'd' after 'D'";
    closeFile();
    // There is no X.DAT, so byte order decides, and X.dat wins even over the exact x.dat.
    EXPECT_EQ(lookUpFile("x.dat", ".").path, "./X.dat");
}

// A folder's names are listed once and kept; what changes in the folder
// afterwards must still be seen, even within one tick of its clock.
TEST_F(FilesTest, FilesMadeOrRemovedAfterALookupAreSeen) {
    folder.write("First.lev", "first");
    EXPECT_EQ(lookUpFile("first.lev", ".").path, "./First.lev");
    folder.write("Later.lev", "later");
    EXPECT_EQ(lookUpFile("LATER.LEV", ".").path, "./Later.lev") << "made after the folder was listed";
    // The kept list still holds the name at this moment, so a hit in the list has to be checked
    // against the disk.
    fs::remove("First.lev");
    EXPECT_EQ(lookUpFile("first.lev", ".").outcome, FileLookup::Outcome::Missing) << "removed since";
    folder.write("first.lev", "again");
    EXPECT_EQ(lookUpFile("FIRST.LEV", ".").path, "./first.lev");
    // A second spelling of a name that is found: only the folder's time
    // tells, so it is set a tick on, as a file system of any grain does.
    folder.write("FIRST.lev", "earlier in byte order");
    fs::last_write_time(".", fs::last_write_time(".") + std::chrono::seconds(2));
    EXPECT_EQ(lookUpFile("first.lev", ".").path, "./FIRST.lev");
    // The rename changes nothing but case, so the old listed spelling no longer opens.
    fs::rename("Later.lev", "later.LEV");
    openByteFile("later.lev");
    EXPECT_EQ(readChars(5), "later");
    closeFile();
    // A missing file is made under its upper-case name, then found as it is.
    openByteFile("new.spr");
    closeFile();
    EXPECT_EQ(lookUpFile("New.Spr", ".").path, "./NEW.SPR");
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"FIRST.lev", "NEW.SPR", "first.lev", "later.LEV"}));
}

// The game plays in the folder "game" of the scratch folder; nothing outside
// it may be read or made.
class GameFolderBoundary : public FilesTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The base class sets up first. The link UP leads from the game folder to the scratch folder
    // above it, and X.LEV lies there as a target that can be reached only by leaving. Moving into
    // "game" last makes "." the boundary for the lookups.
    void SetUp() override {
        FilesTest::SetUp();
        folder.write("X.LEV", "outside");
        fs::create_directories("game/LEVELS");
        folder.write("game/A.LEV", "inside");
        fs::create_directory_symlink(folder.path(), "game/UP");
        fs::current_path("game");
    }
};

TEST_P(GameFolderBoundary, ANameLeadingOutIsError64AndTouchesNothing) {
    // The whole scratch folder is recorded, not just "game", so a file made outside the boundary
    // would show.
    const auto before = folderContents(folder.path());
    const std::string name = GetParam();
    // A name leading out has its own outcome, apart from Missing, so that openByteFile does not go
    // on to create it.
    EXPECT_EQ(lookUpFile(name, ".").outcome, FileLookup::Outcome::Outside);
    EXPECT_EQ(fatalCode([&] { openTextFile(name); }), 64);
    EXPECT_EQ(fatalCode([&] { openByteFile(name); }), 64);
    EXPECT_EQ(folderContents(folder.path()), before);
}

// Going out and coming back in is refused as well: LEVELS\..\..\GAME\A.LEV would end inside, but
// passes above the folder on its way. Drive letters are refused although a colon is an ordinary
// character to Linux, which would simply create "c:NEW.LEV".
INSTANTIATE_TEST_SUITE_P(Names, GameFolderBoundary,
                         ::testing::Values("..\\X.LEV", "../X.LEV", "LEVELS\\..\\..\\X.LEV", "..\\NEW.LEV",
                                           "LEVELS\\..\\..\\GAME\\A.LEV", "\\X.LEV", "/X.LEV", "C:\\X.LEV", "c:NEW.LEV",
                                           ".."));

TEST_F(GameFolderBoundary, DotDotWithinTheFolderAndLinkedFoldersStillWork) {
    // folder.write still counts from the scratch folder after SetUp has moved into "game", hence
    // the prefix.
    folder.write("game/LEVELS/B.LEV", "b");
    // One step down and one up stays level with the game folder and is allowed.
    openByteFile("levels\\..\\a.lev");
    EXPECT_EQ(readChars(6), "inside");
    openByteFile(".\\LEVELS\\.\\B.LEV");
    EXPECT_EQ(readChars(1), "b");
    // The player's own link is followed to read; ".." is taken by the name,
    // not by the system, which would climb out of the linked folder.
    openByteFile("UP\\X.LEV");
    EXPECT_EQ(readChars(7), "outside");
    openByteFile("UP\\..\\A.LEV");
    EXPECT_EQ(readChars(6), "inside");
    closeFile();
}

// Links are followed to read files that exist, but creating is stricter. A missing file behind a
// link gives 75 for a byte file, and for a text file the usual 53.
TEST_F(GameFolderBoundary, NothingIsCreatedThroughALink) {
    // The link exists but its target does not. A plain open that creates would follow it and make
    // NOWHERE.LEV.
    fs::create_symlink("NOWHERE.LEV", "GONE.LEV");
    const auto before = folderContents(folder.path());
    EXPECT_EQ(fatalCode([] { openByteFile("UP\\NEW.LEV"); }), 75) << "a missing file behind a linked folder";
    EXPECT_EQ(fatalCode([] { openTextFile("UP\\NEW.LEV"); }), 53);
    EXPECT_EQ(fatalCode([] { openByteFile("gone.lev"); }), 76) << "a link to nothing";
    EXPECT_EQ(folderContents(folder.path()), before);
    EXPECT_FALSE(fs::exists("NOWHERE.LEV"));
}

TEST_F(FilesTest, NamesNoFileCanHaveAreError75) {
    fs::create_directory("A");
    folder.write("A/A.LEV", "a");
    // A C call would stop at the zero byte and take this for "A.LEV", so the full name has to be
    // looked at before it reaches the system.
    const std::string with_nul("A.LEV\0X", 7);
    EXPECT_EQ(fatalCode([&] { openByteFile(with_nul); }), 75);
    // The part before the zero byte is "A", a folder that exists, so a name cut short there would
    // wrongly be found.
    EXPECT_EQ(fatalCode([&] { openByteFile(std::string("A\0B\\A.LEV", 10)); }), 76) << "a folder part";
    // One character past the longest name the services accept, the same length at which readItem
    // cuts an overlong item.
    EXPECT_EQ(fatalCode([] { openByteFile(std::string(longestName() + 1, 'A')); }), 75);
    EXPECT_EQ(fatalCode([] { openByteFile(std::string(300, 'A')); }), 75) << "longer than the system's name limit";
    EXPECT_EQ(folder.files(), std::vector<std::string>{"A"});
}

TEST_F(FilesTest, ReadFileStartReadsNoFurtherThanAsked) {
    folder.write("BIG.BIN", std::string(100000, 'b'));
    const FileStart start = readFileStart("BIG.BIN", 540);
    EXPECT_EQ(start.error, 0);
    EXPECT_EQ(start.bytes, std::string(540, 'b'));
    // The size is that of the whole file, not of the 540 bytes read, so a caller can tell that
    // there is more.
    EXPECT_EQ(start.size, 100000U);
    fs::create_directory("DIR");
    // Opening a pipe to read normally waits until someone writes to it. Nobody does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo("PIPE", 0644), 0);
    EXPECT_EQ(readFileStart("DIR", 540).error, 75);
    EXPECT_EQ(readFileStart("PIPE", 540).error, 75) << "refused at once, not waited on";
    // A missing file is reported as 76 here, where openTextFile gives 53.
    EXPECT_EQ(readFileStart("NONE", 540).error, 76);
}

TEST_F(FilesTest, AMissingFolderInTheNameIsError76) {
    folder.write("LEV.INI", "x");
    // The last name uses a file as if it were a folder, which counts as a missing folder too.
    for (const char* name : {"nofolder\\ONE.LEV", "nofolder/ONE.LEV", "a\\b\\c.lev", "LEV.INI\\ONE.LEV"}) {
        EXPECT_EQ(fatalCode([&] { openTextFile(name); }), 76) << name;
        EXPECT_EQ(fatalCode([&] { openByteFile(name); }), 76) << name;
    }
    // Creating a missing byte file does not extend to the folders in its name.
    EXPECT_EQ(folder.files(), std::vector<std::string>{"LEV.INI"});
}

TEST_F(FilesTest, OpeningAFileClosesTheOneBefore) {
    folder.write("A.BIN", "aaa");
    folder.write("B.BIN", "bbb");
    openByteFile("A.BIN");
    EXPECT_EQ(readChars(1), "a");
    // A.BIN still has two unread bytes. Getting "bbb" shows that nothing of it is carried over.
    openByteFile("B.BIN");
    EXPECT_EQ(readChars(3), "bbb");
    closeAllFiles();
    // With no file open, reading gives an empty text and atEndOfFile is true; neither ends the
    // program.
    EXPECT_EQ(readChars(1), "");
    EXPECT_TRUE(atEndOfFile());
}

TEST_F(FilesTest, TheEndOfTheProgramClosesTheFile) {
    folder.write("A.BIN", "abc");
    openByteFile("A.BIN");
    // The cursor position is out of range, which serves here as a handy fatal error. The file
    // still had "abc" to give, so the empty read after it shows that the file was closed.
    EXPECT_EQ(fatalCode([] { setTextCursor(0, 0); }), 5);
    EXPECT_EQ(readChars(1), "");

    openByteFile("A.BIN");
    // An ordinary end has to close the file as well as an error does.
    EXPECT_EQ(runOn(host, [] { endProgram(EndReason::Escape); }).exitStatus, 0);
    EXPECT_EQ(readChars(1), "");
}

}  // namespace
}  // namespace quendrafel::testing
