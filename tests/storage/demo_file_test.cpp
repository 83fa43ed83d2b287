// The demo format: writing and reading back, every way of being wrong, the
// folder check and the atomic save.
#include "storage/demo_file.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/game_folder.hpp"
#ifndef _WIN32
#include "tests/support/small_disk.hpp"
#endif

namespace quendrafel::testing {
namespace {

namespace fs = std::filesystem;

// Builds one demo that uses many parts of the format at once, so the tests differ just in how the
// game ends. The caller's ending is kept except for its read count, which is raised where the key
// reads below need it.
Demo sampleDemo(DemoEnd end) {
    Demo demo;
    demo.options = {"both-players", "x2"};
    // The names and checksums are picked for their written form: a checksum starting with a zero
    // digit, one as small as 42, and a name with a space, a percent sign, control bytes and a byte
    // above ASCII. The created file carries the checksum of empty content, because its "new" line
    // has no checksum and reading it back has to arrive at the same value.
    demo.files = {{"LEV.INI", false, 0x0123456789abcdefULL},
                  {"Obj.spr", true, fnv1a64({})},
                  {std::string("odd name%\x01\x7f\xff", 12), false, 42}};
    // Read numbers must rise from entry to entry, or parseDemo refuses the text. The keys mix
    // those with a name (enter, the arrows, esc, tab), those written as themselves (c, #) and
    // those that need a number (chr200, scan59).
    demo.reads = {
        {2, {characterKey('\r')}},
        {5, {scanKey(kScanRight), scanKey(kScanUp), scanKey(kScanDown), scanKey(kScanLeft)}},
        {9, {characterKey('c'), characterKey('#'), characterKey(' '), characterKey('\x1b')}},
        {10, {characterKey('\t'), characterKey('\b'), KeyPress{200, 0}, KeyPress{1, 0}, KeyPress{127, 0}, scanKey(0)}},
        {60480000, {scanKey(59), scanKey(255)}}};
    // An ending before the last read that has keys is refused, so a count of 0 or 60479999 becomes
    // 60480000 here. That is also the largest count the format takes, so the sample sits right on
    // the limit.
    end.reads = std::max<std::uint64_t>(end.reads, 60480000);
    demo.end = end;
    return demo;
}

// Compares field by field, so a failure names the part that differs. The sizes are asserted before
// the loops index both lists; such a failure leaves this function but not the calling test, which
// goes on to its next line.
void expectSameDemo(const Demo& got, const Demo& want) {
    EXPECT_EQ(got.options, want.options);
    ASSERT_EQ(got.files.size(), want.files.size());
    for (std::size_t i = 0; i < want.files.size(); ++i) {
        EXPECT_EQ(got.files[i].name, want.files[i].name);
        EXPECT_EQ(got.files[i].created, want.files[i].created);
        EXPECT_EQ(got.files[i].checksum, want.files[i].checksum);
    }
    ASSERT_EQ(got.reads.size(), want.reads.size());
    for (std::size_t i = 0; i < want.reads.size(); ++i) {
        EXPECT_EQ(got.reads[i].read, want.reads[i].read);
        ASSERT_EQ(got.reads[i].keys.size(), want.reads[i].keys.size());
        for (std::size_t k = 0; k < want.reads[i].keys.size(); ++k) {
            EXPECT_EQ(got.reads[i].keys[k].character, want.reads[i].keys[k].character);
            EXPECT_EQ(got.reads[i].keys[k].scanCode, want.reads[i].keys[k].scanCode);
        }
    }
    EXPECT_EQ(got.end, want.end);
}

// Demos store these checksums to recognise the game's files, so a changed hash would make existing
// demos disagree with unchanged files. Empty input gives the hash's starting value, as no byte is
// mixed in.
TEST(DemoFile, FnvChecksumHasItsPublishedValues) {
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

TEST(DemoFile, EveryEndingSurvivesWritingAndReading) {
    // The fields are the reason, the error code, the read count, the wait mark and the picture's
    // checksum. With {} for the last one no picture part is written; the final entry gives 0 as a
    // checksum instead.
    const std::vector<DemoEnd> ends = {
        {EndReason::Victory, 0, 0, false, {}},      {EndReason::Defeat, 0, 0, false, {}},
        {EndReason::Escape, 0, 0, false, {}},       {EndReason::Closed, 0, 0, false, {}},
        {EndReason::Closed, 0, 0, true, {}},        {EndReason::Error, 53, 0, false, {}},
        {EndReason::Error, 5, 60479999, false, {}}, {EndReason::Closed, 0, 0, true, 0x0123456789abcdefULL},
        {EndReason::Victory, 0, 0, false, 0},
    };
    for (const DemoEnd& end : ends) {
        SCOPED_TRACE(endText(end));
        const Demo demo = sampleDemo(end);
        const std::string text = writeDemo(demo);
        const DemoParse parsed = parseDemo(text);
        // Stops the test before the parsed demo is dereferenced, and shows the reported line, the
        // message and the whole text.
        ASSERT_TRUE(parsed.demo) << parsed.line << ": " << parsed.error << "\n" << text;
        expectSameDemo(*parsed.demo, demo);
        // Writing the parsed demo again must give the identical bytes, which also catches a change
        // of form that the comparison of fields would not notice.
        EXPECT_EQ(writeDemo(*parsed.demo), text);
    }
}

TEST(DemoFile, WritesTheDocumentedText) {
    // The ending is given with 0 reads, but sampleDemo raises it, hence 60480000 in the end line.
    const std::string text = writeDemo(sampleDemo({EndReason::Closed, 0, 0, true, {}}));
    // The checksum 42 is 2a in hexadecimal, padded to 16 digits. In the odd name the space, the
    // percent sign and the bytes 01, 7F and FF become % with two capital hex digits, so the name
    // stays one word of printable ASCII.
    EXPECT_EQ(text,
              "quendrafel-demo 1\n"
              "option both-players\n"
              "option x2\n"
              "file 0123456789abcdef LEV.INI\n"
              "new Obj.spr\n"
              "file 000000000000002a odd%20name%25%01%7F%FF\n"
              "2 enter\n"
              "5 right up down left\n"
              "9 c # space esc\n"
              "10 tab backspace chr200 chr1 chr127 scan0\n"
              "60480000 scan59 scan255\n"
              "end closed 60480000 wait\n");
}

// The reader takes more forms than the writer produces: carriage returns, comments, empty lines,
// tabs or several spaces between keys, capital hex digits in checksums, small ones in escapes, and
// numbers for keys that have a name. An end count equal to the last read with keys, 3 here, is
// accepted too.
TEST(DemoFile, ReadsCommentsCrLfAndLongFormsOfKeys) {
    const DemoParse parsed = parseDemo(
        "quendrafel-demo 1\r\n# a comment\r\n\r\nfile ABCDEF0123456789 A%2fB\r\n"
        "3  chr99\tscan77 chr27\r\nend error 64 3 picture FEDCBA9876543210\r\n# after the end\r\n");
    ASSERT_TRUE(parsed.demo) << parsed.line << ": " << parsed.error;
    const Demo& demo = *parsed.demo;
    EXPECT_EQ(demo.files.at(0).name, "A/B");
    EXPECT_EQ(demo.files.at(0).checksum, 0xabcdef0123456789ULL);
    ASSERT_EQ(demo.reads.at(0).keys.size(), 3U);
    EXPECT_EQ(demo.reads[0].keys[0].character, 'c');
    EXPECT_EQ(demo.reads[0].keys[1].scanCode, kScanRight);
    EXPECT_EQ(demo.reads[0].keys[2].character, kEscapeCharacter);
    // The inner parentheses keep the commas between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(demo.end, (DemoEnd{EndReason::Error, 64, 3, false, 0xfedcba9876543210ULL}));
}

// One text that must be refused, with the line number, counted from 1, that the parser has to
// report and a part of the message it has to give.
struct BadDemo {
    const char* what;
    std::string text;
    int line;
    const char* says;
};

std::string header() { return "quendrafel-demo 1\nfile 0123456789abcdef LEV.INI\n"; }

TEST(DemoFile, BadDemosSayWhatAndWhere) {
    // Three megabytes (3 << 20 bytes) without a single line end, so all of it is one first line.
    const std::string noise(3U << 20U, '\x9c');
    std::string many_lines_then_garbage = header();
    for (int read = 1; read <= 50000; ++read) {
        many_lines_then_garbage += std::to_string(read) + " c\n";
    }
    many_lines_then_garbage += "50001 c\xff\x01\nend victory 50001\n";
    // The line is that of the offending text, or one past the last line when the end line is what
    // lacks: the header and "4 up" make three lines, so 4 is reported. Where two lines conflict,
    // as with reads out of order, the later one is named. The NUL case passes its length of 20,
    // since a string built from a plain literal would stop at the NUL.
    const std::vector<BadDemo> cases = {
        {"empty", "", 1, "empty"},
        {"garbage", "GIF89a\x01\x02\n", 1, "not a demo file"},
        {"megabytes of noise", noise, 1, "not a demo file"},
        {"another version", "quendrafel-demo 2\nend victory 0\n", 1, "version 2"},
        {"version line with more", "quendrafel-demo 1 x\nend victory 0\n", 1, "not a demo file"},
        {"truncated before the end", header() + "4 up\n5 do", 4, "\"do\" is not a key"},
        {"truncated, no end line", header() + "4 up\n", 4, "end line is missing"},
        {"reads out of order", header() + "4 up\n3 down\nend victory 9\n", 4, "must rise"},
        {"a read twice", header() + "4 up\n4 down\nend victory 9\n", 4, "must rise"},
        {"read 0", header() + "0 up\nend victory 9\n", 3, "count from 1"},
        {"a read without keys", header() + "4\nend victory 9\n", 3, "has no key"},
        {"a read number with a sign", header() + "+4 up\nend victory 9\n", 3, "neither a read number"},
        {"a read number with a leading 0", header() + "04 up\nend victory 9\n", 3, "neither a read number"},
        {"a read of 16 digits", header() + "1234567890123456 up\nend victory 9\n", 3, "neither a read number"},
        {"character code 0", header() + "4 chr0\nend victory 9\n", 3, "\"chr0\" is not a key"},
        {"character code 256", header() + "4 chr256\nend victory 9\n", 3, "\"chr256\" is not a key"},
        {"scan code 300", header() + "4 scan300\nend victory 9\n", 3, "\"scan300\" is not a key"},
        {"an unknown key name", header() + "4 shift\nend victory 9\n", 3, "\"shift\" is not a key"},
        {"a key beyond ASCII", header() + "4 \xe4\nend victory 9\n", 3, "is not a key"},
        {"a file after the keys", header() + "4 up\nfile 0123456789abcdef B\nend victory 9\n", 4, "files come first"},
        {"a short checksum", "quendrafel-demo 1\nfile 0123 LEV.INI\nend victory 0\n", 2, "16 hexadecimal"},
        {"a checksum that is not hex", "quendrafel-demo 1\nfile 0123456789abcdeg LEV.INI\nend victory 0\n", 2,
         "16 hexadecimal"},
        {"a file line without name", "quendrafel-demo 1\nfile 0123456789abcdef\nend victory 0\n", 2,
         "file CHECKSUM NAME"},
        {"a bad escape in a name", "quendrafel-demo 1\nnew A%4\nend victory 0\n", 2, "two hex digits"},
        {"a file named twice", header() + "new LEV.INI\nend victory 0\n", 3, "named twice"},
        {"an option after the files", header() + "option both-players\nend victory 0\n", 3, "options come first"},
        {"an option without name", "quendrafel-demo 1\noption\nend victory 0\n", 2, "option NAME"},
        {"an option in capitals", "quendrafel-demo 1\noption Both\nend victory 0\n", 2, "option NAME"},
        {"an option twice", "quendrafel-demo 1\noption a\noption a\nend victory 0\n", 3, "named twice"},
        {"an unknown end", header() + "end draw 4\n", 3, "not a way a game ends"},
        {"an end without reads", header() + "end victory\n", 3, "an end line is"},
        {"an error without code", header() + "end error 4\n", 3, "an end line is"},
        {"error code 0", header() + "end error 0 4\n", 3, "not an error code"},
        {"wait after a victory", header() + "end victory 4 wait\n", 3, "an end line is"},
        {"a short picture checksum", header() + "end victory 4 picture 12ab\n", 3, "picture's checksum"},
        {"a picture without checksum", header() + "end victory 4 picture\n", 3, "an end line is"},
        {"wait after the picture", header() + "end closed 4 picture 0123456789abcdef wait\n", 3, "an end line is"},
        {"an end before the last keys", header() + "7 up\nend escape 6\n", 4, "read 7 has keys"},
        {"a line after the end", header() + "end escape 6\n7 up\n", 4, "after the end line"},
        {"a NUL byte", header() + std::string("4 up\0\nend victory 9\n", 20), 3, "NUL"},
        {"a line of 100000 bytes", header() + "4" + std::string(100000, ' ') + "up\nend victory 9\n", 3,
         "more than 65536 bytes"},
        {"garbage after 50000 good lines", many_lines_then_garbage, 50003, "is not a key"},
        // More reads than a week of play makes: a replay would run for hours.
        {"an end beyond a week", header() + "4 up\nend escape 999999999999999\n", 4, "a week of play"},
        {"a read beyond a week", header() + "60480001 up\nend escape 60480001\n", 3, "a week of play"},
    };
    for (const BadDemo& bad : cases) {
        SCOPED_TRACE(bad.what);
        const DemoParse parsed = parseDemo(bad.text);
        EXPECT_FALSE(parsed.demo);
        EXPECT_EQ(parsed.line, bad.line) << parsed.error;
        // Looks for a part of the message, so the wording around it may change without touching
        // the table.
        EXPECT_NE(parsed.error.find(bad.says), std::string::npos) << parsed.error;
    }
}

// The accepting side of the limit: 60480000 passes both as a read with keys and as the end count,
// while the table above has 60480001 refused.
TEST(DemoFile, AWeekOfReadsIsTheLimit) {
    const DemoParse parsed = parseDemo(header() + "60480000 up\nend closed 60480000\n");
    ASSERT_TRUE(parsed.demo) << parsed.error;
    EXPECT_EQ(parsed.demo->end.reads, kMostDemoReads);
}

TEST(DemoFile, ADemoFileTooLargeIsNotRead) {
    GameFolder folder;
    {
        std::FILE* file = std::fopen("HUGE.QDM", "wb");
        ASSERT_NE(file, nullptr);
        // Seeking to the limit and writing one byte there makes the file exactly one byte larger
        // than allowed, without writing out the content before it.
        ASSERT_EQ(std::fseek(file, static_cast<long>(kLargestDemoBytes), SEEK_SET), 0);
        std::fputc('x', file);
        // Closing flushes the buffered byte; until then the file could still look too small to be
        // refused.
        std::fclose(file);
    }
    const DemoParse parsed = readDemoFile("HUGE.QDM");
    EXPECT_FALSE(parsed.demo);
    EXPECT_EQ(parsed.line, 0);
    EXPECT_NE(parsed.error.find("larger than 64 MB"), std::string::npos) << parsed.error;
}

// A demo that cannot be read says why.
TEST(DemoFile, AnUnreadableDemoSaysWhy) {
    GameFolder folder;
    std::filesystem::create_directory("FOLDER.QDM");
    std::vector<std::pair<std::string, std::string>> cases = {
        {"MISSING.QDM", "there is no such file"},
        {"FOLDER.QDM", "a folder, not a demo"},
    };
#ifndef _WIN32
    // Opening a FIFO for reading normally waits for a writer, and this one has none. A reader that
    // simply opened it would hang here, so the kind of file has to be noticed without waiting.
    ASSERT_EQ(::mkfifo("FIFO.QDM", 0600), 0);
    cases.emplace_back("FIFO.QDM", "not a regular file (a FIFO, a device or a socket)");
#endif
    for (const auto& [name, says] : cases) {
        EXPECT_EQ(readDemoFile(name).error, says) << name;
    }
}

TEST(DemoFile, TheFolderMustHoldTheDemosFiles) {
    GameFolder folder;
    folder.write("LEV.INI", "A.LEV\r\n");
    folder.write("a.lev", std::string(540, '\0'));
    Demo demo;
    // The demo asks for "A.LEV" while the folder holds "a.lev", so the match has to ignore case.
    // "Obj.spr" is marked as created by the game and does not exist yet.
    demo.files = {{"LEV.INI", false, fnv1a64("A.LEV\r\n")},
                  {"A.LEV", false, fnv1a64(std::string(540, '\0'))},
                  {"Obj.spr", true, fnv1a64({})}};
    EXPECT_EQ(demoFilesMismatch(demo, "."), "");  // any case; a new file may be missing
    folder.write("OBJ.SPR", "");
    EXPECT_EQ(demoFilesMismatch(demo, "."), "");  // or empty, as the game made it

    // A file the game is to create may be absent or empty, but with content the replay would start
    // from something else. The message gives the demo's spelling first and then the path that was
    // found.
    folder.write("OBJ.SPR", "x");
    EXPECT_NE(demoFilesMismatch(demo, ".").find("\"Obj.spr\" (./OBJ.SPR) differs"), std::string::npos)
        << demoFilesMismatch(demo, ".");
    // Removed first, so that the level is the one file left to disagree. One byte less is enough
    // to change its checksum.
    fs::remove("OBJ.SPR");
    folder.write("a.lev", std::string(539, '\0'));
    EXPECT_NE(demoFilesMismatch(demo, ".").find("\"A.LEV\" (./a.lev) differs"), std::string::npos)
        << demoFilesMismatch(demo, ".");
    fs::remove("a.lev");
    // Unlike a file marked as created, one the demo merely read has to be there.
    EXPECT_EQ(demoFilesMismatch(demo, "."), "\"A.LEV\" is missing from .");
}

TEST(DemoFile, SavingIsWholeOrNothingAndKeepsAnExistingFile) {
    GameFolder folder;
    const Demo demo = sampleDemo({EndReason::Victory, 0, 0, false, {}});
    EXPECT_EQ(saveDemo("GAME.QDM", demo, false), "");
    EXPECT_EQ(folder.read("GAME.QDM"), writeDemo(demo));

    folder.write("OLD.QDM", "mine");
    // An empty string means success, so a refusal is told by its text. Without force the old
    // content must survive, as the next line checks.
    EXPECT_EQ(saveDemo("OLD.QDM", demo, false), "OLD.QDM exists (--force overwrites it)");
    EXPECT_EQ(folder.read("OLD.QDM"), "mine");
    EXPECT_EQ(saveDemo("OLD.QDM", demo, true), "");
    EXPECT_EQ(folder.read("OLD.QDM"), writeDemo(demo));

    EXPECT_NE(saveDemo("NO/SUCH/FOLDER.QDM", demo, false), "");
    // No temporary file is left behind, whatever happened.
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"GAME.QDM", "OLD.QDM"}));
}

#ifndef _WIN32
// A recording writes where its first write checked: a link put at the name
// during the game is replaced by the demo, and what it points to is left
// alone; a link there at the start (with --force) leads to the file that
// is written from then on.
TEST(DemoFile, ARecordingNeverWritesThroughALinkPutThereLater) {
    GameFolder folder;
    folder.write("VICTIM", "precious");
    const Demo first = sampleDemo({EndReason::Closed, 0, 0, false, {}});
    const Demo later = sampleDemo({EndReason::Closed, 0, 9, true, {}});

    // The path is absolute, and the object is kept from start to save: what start settled about
    // the name decides where later saves go.
    DemoRecordingFile file((folder.path() / "GAME.QDM").string());
    ASSERT_EQ(file.start(first, false), "");
    // Swaps the demo for a link between the two writes. Writing through the name would now
    // overwrite VICTIM; the save has to replace the link itself, leaving a regular file.
    fs::remove("GAME.QDM");
    fs::create_symlink(folder.path() / "VICTIM", "GAME.QDM");
    EXPECT_EQ(file.save(later), "");
    EXPECT_EQ(folder.read("VICTIM"), "precious");
    EXPECT_FALSE(fs::is_symlink("GAME.QDM"));
    EXPECT_EQ(folder.read("GAME.QDM"), writeDemo(later));

    // Linked at the start: the link's file is the demo, even when the link moves.
    folder.write("TARGET.QDM", "old");
    fs::create_symlink(folder.path() / "TARGET.QDM", "LINK.QDM");
    DemoRecordingFile linked((folder.path() / "LINK.QDM").string());
    // The link counts as an existing file, so start refuses without force. The same object can
    // then be started again with force.
    EXPECT_NE(linked.start(first, false).find("exists"), std::string::npos);
    ASSERT_EQ(linked.start(first, true), "");
    EXPECT_EQ(folder.read("TARGET.QDM"), writeDemo(first));
    // The name now leads to VICTIM, yet the save must still reach TARGET.QDM, which the link led
    // to at the start.
    fs::remove("LINK.QDM");
    fs::create_symlink(folder.path() / "VICTIM", "LINK.QDM");
    EXPECT_EQ(linked.save(later), "");
    EXPECT_EQ(folder.read("TARGET.QDM"), writeDemo(later));
    EXPECT_EQ(folder.read("VICTIM"), "precious");
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"GAME.QDM", "LINK.QDM", "TARGET.QDM", "VICTIM"}));

    // No game after all: no demo.
    linked.discard();
    EXPECT_FALSE(fs::exists("TARGET.QDM"));
}

// A full disk costs only the writes that did not fit: the file keeps the
// last demo written whole, and the player is told how far it replays.
TEST(DemoFile, AFullDiskKeepsTheLastDemoWrittenAndSaysHowFarItGoes) {
    GameFolder folder;
    // A disk of 64 KiB holds the short demos below with ease, but not the long one. Where it
    // cannot be mounted the test is skipped, not failed.
    const SmallDisk disk(folder.path() / "disk", 64 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    const std::string path = (disk.path() / "GAME.QDM").string();
    DemoRecordingFile file(path);
    Demo demo;
    demo.end.reason = EndReason::Closed;
    ASSERT_EQ(file.start(demo, false), "");
    // The first demo ends at read 0, so there is nothing to replay to, and the words say so
    // instead of giving a count.
    EXPECT_EQ(keptDemoWords(path, "cannot write", file.kept(), 10),
              "cannot write; " + path + " holds only the game's start");
    demo.reads = {{2, {characterKey('\r')}}, {90, {scanKey(kScanLeft)}}};
    demo.end = DemoEnd{EndReason::Closed, 0, 120, true, 7};
    ASSERT_EQ(file.save(demo), "");
    // Kept as text now, because demo itself grows below.
    const std::string kept = writeDemo(demo);

    // A game far longer than the disk has room for.
    for (std::uint64_t read = 200; read < 40000; read += 2) {
        demo.reads.push_back({read, {characterKey('c')}});
    }
    demo.end = DemoEnd{EndReason::Victory, 0, 40001, false, 8};
    const std::string error = file.save(demo);
    EXPECT_NE(error.find("no space left on device"), std::string::npos) << error;
    // kept() must go on describing the last demo written whole, ending at read 120, and not the
    // one that failed. The player's message takes its 120 from here and the 40001 from the game
    // played.
    EXPECT_EQ(*file.kept(), (DemoEnd{EndReason::Closed, 0, 120, true, 7}));
    EXPECT_EQ(
        keptDemoWords(path, error, file.kept(), 40001),
        error + "; " + path +
            " holds the game up to key read 120 of 40001, as if the window had closed there, and replays to there");
    // Reads the raw bytes back from the disk, so the check does not rest on what the recording
    // object says about itself.
    std::ifstream in(path, std::ios::binary);
    const std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(on_disk, kept);
    EXPECT_TRUE(parseDemo(on_disk).demo);
    // The failed write must not leave a partial file beside the demo, where it would also go on
    // taking up the little room there is.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"GAME.QDM"});
}
#endif

}  // namespace
}  // namespace quendrafel::testing
