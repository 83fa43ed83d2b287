// The file rules on Windows' own file system: names in any case and with
// either separator, the same files as on Linux for the same names (trailing
// blanks and dots, device names, a to z folded and nothing else), missing
// files made under the upper-case name, the game folder as the boundary, and
// names as bytes of code page 437.
#include "services/file_system.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/services/services_fixture.hpp"

namespace quendrafel::testing {
namespace {

namespace fs = std::filesystem;

class WindowsFilesTest : public ServicesTest {
protected:
    // The folder's names as Windows holds them, in UTF-16.
    std::vector<std::wstring> namesOnDisk(const fs::path& in = {}) const {
        std::vector<std::wstring> names;
        for (const auto& entry : fs::directory_iterator(folder.path() / in)) {
            names.push_back(entry.path().filename().wstring());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Away again through the system's exact names: std::filesystem, which
    // empties the folder at the end, would take them for devices and drop
    // their blanks.
    void removeExactly(std::initializer_list<const wchar_t*> names) const {
        for (const wchar_t* name : names) {
            const std::wstring exact = L"\\\\?\\" + fs::absolute(folder.path()).wstring() + L"\\" + name;
            EXPECT_TRUE(::DeleteFileW(exact.c_str())) << fs::path(name).string();
        }
    }

    static void writeWide(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    GameFolder folder;
};

std::string readByteFile(const std::string& name) {
    openByteFile(name);
    std::string bytes;
    for (std::string c = readChars(1); !c.empty(); c = readChars(1)) {
        bytes += c;
    }
    closeFile();
    return bytes;
}

struct NameCase {
    const char* name;
    const char* asked;
    const char* bytes;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class WindowsNameTest : public WindowsFilesTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(WindowsNameTest, FindsTheFileWhateverTheCaseAndSeparator) {
    fs::create_directories(folder.path() / "Pack" / "Maps");
    folder.write("lev.ini", "list");
    folder.write("Pack/Maps/one.lev", "level");
    const std::vector<std::wstring> before = namesOnDisk("Pack/Maps");
    EXPECT_EQ(readByteFile(GetParam().asked), GetParam().bytes);
    // Found, so nothing was made beside it.
    EXPECT_EQ(namesOnDisk("Pack/Maps"), before);
    EXPECT_EQ(namesOnDisk(), (std::vector<std::wstring>{L"Pack", L"lev.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Names, WindowsNameTest,
                         ::testing::Values(NameCase{"upper_case", "LEV.INI", "list"},
                                           NameCase{"mixed_case", "Lev.Ini", "list"},
                                           NameCase{"backslashes", "PACK\\MAPS\\ONE.LEV", "level"},
                                           NameCase{"slashes", "pack/maps/One.Lev", "level"},
                                           NameCase{"both_and_dots", "pack\\.\\maps/../Maps\\one.LEV", "level"}));

TEST_F(WindowsFilesTest, AMissingFileIsMadeEmptyUnderTheUpperCaseName) {
    fs::create_directory(folder.path() / "sprites");
    EXPECT_EQ(readByteFile("Obj.spr"), "");
    EXPECT_EQ(readByteFile("sprites\\Stein.spr"), "");
    EXPECT_EQ(namesOnDisk(), (std::vector<std::wstring>{L"OBJ.SPR", L"sprites"}));
    EXPECT_EQ(namesOnDisk("sprites"), (std::vector<std::wstring>{L"STEIN.SPR"}));
    EXPECT_EQ(fs::file_size(folder.path() / "OBJ.SPR"), 0U);
    // Made once: the next opening finds it.
    EXPECT_EQ(readByteFile("obj.SPR"), "");
    EXPECT_EQ(namesOnDisk().size(), 2U);
}

TEST_F(WindowsFilesTest, BytesComeAsTheyAreOnDisk) {
    // No text-mode translation: carriage returns, line feeds, Ctrl-Z and NUL
    // all arrive, and nothing stops at Ctrl-Z.
    const std::string bytes = std::string("\r\n\x1A\0\xFF\n\r", 7) + "end";
    folder.write("RAW.LEV", bytes);
    EXPECT_EQ(readByteFile("raw.lev"), bytes);
    folder.write("LIST.TXT",
                 "A\r\nB\x1A"
                 "C");
    openTextFile("list.txt");
    EXPECT_EQ(readItem(), "A");
    EXPECT_EQ(readItem(), "B");
    EXPECT_TRUE(atEndOfFile());
    closeFile();
}

struct RefusedCase {
    const char* name;
    const char* file;
    int code;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class WindowsRefusedTest : public WindowsFilesTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(WindowsRefusedTest, EndsWithItsErrorAndMakesNothing) {
    fs::create_directory(folder.path() / "LEVELS");
    const std::vector<std::wstring> before = namesOnDisk();
    EXPECT_EQ(fatalCode([] { openByteFile(GetParam().file); }), GetParam().code);
    EXPECT_EQ(fatalCode([] { openTextFile(GetParam().file); }), GetParam().code);
    EXPECT_EQ(namesOnDisk(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsRefusedTest,
    ::testing::Values(
        // Names that Windows cannot hold.
        RefusedCase{"a_colon", "LEVEL:1.LEV", 75}, RefusedCase{"a_colon_in_a_folder", "LEVELS\\A:B\\ONE.LEV", 76},
        RefusedCase{"a_pipe", "A|B.LEV", 75}, RefusedCase{"a_control_byte", "A\x01.LEV", 75},
        RefusedCase{"a_folder", "levels", 75}, RefusedCase{"a_folder_with_separator", "LEVELS\\", 75},
        RefusedCase{"missing_folder", "MAPS\\ONE.LEV", 76},
        // The game folder is the boundary, on Windows' terms too.
        RefusedCase{"parent_folder", "..\\LEV.INI", 64}, RefusedCase{"drive", "C:\\LEV.INI", 64},
        RefusedCase{"drive_relative", "c:LEV.INI", 64}, RefusedCase{"root", "\\LEV.INI", 64},
        RefusedCase{"network_share", "\\\\server\\share\\LEV.INI", 64}, RefusedCase{"wildcard", "LEVEL*.LEV", 64}));

// Windows would drop a trailing blank or dot and take CON or NUL for a
// device; here, as on Linux, they are names like any other: a missing one is
// made exactly as written, and none of them opens another file.
TEST_F(WindowsFilesTest, TrailingBlanksAndDotsAndDeviceNamesArePlainNames) {
    folder.write("T.LEV", "level");
    EXPECT_EQ(readByteFile("T.LEV "), "");
    EXPECT_EQ(readByteFile("t.lev."), "");
    EXPECT_EQ(readByteFile("nul"), "");
    EXPECT_EQ(readByteFile("Con.spr"), "");
    // Listed through the seam: std::filesystem's own listing stumbles on them.
    auto names = file_system::folderNames(".").value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CON.SPR", "NUL", "T.LEV", "T.LEV ", "T.LEV."}));
    EXPECT_EQ(readByteFile("t.lev "), "") << "made once, found again";
    EXPECT_EQ(readByteFile("T.LEV"), "level");
    EXPECT_EQ(fatalCode([] { openTextFile("AUX "); }), 53);
    EXPECT_EQ(fatalCode([] { openTextFile("PRN"); }), 53);
    removeExactly({L"CON.SPR", L"NUL", L"T.LEV ", L"T.LEV."});
}

// Only a to z are taken as capitals, as on Linux: Windows's own folding of
// other letters, and a file's short 8.3 name, find no file. Where such a file
// holds the place, the name cannot be made beside it.
TEST_F(WindowsFilesTest, OnlyAToZFoldAndShortNamesFindNothing) {
    writeWide(folder.path() / L"\u00E4RGER.LEV", "small");  // "ärger"
    folder.write("LONGLEVELNAME.LEV", "long");
    EXPECT_EQ(fatalCode([] { openTextFile("\x8ERGER.LEV"); }), 53);  // "ÄRGER" in code page 437
    EXPECT_EQ(fatalCode([] { openByteFile("\x8ERGER.LEV"); }), 75);
    EXPECT_EQ(readByteFile("\x84rger.lev"), "small");  // its own "ä"
    const std::wstring short_name = [&] {
        wchar_t name[MAX_PATH] = {};
        ::GetShortPathNameW((folder.path() / "LONGLEVELNAME.LEV").c_str(), name, MAX_PATH);
        return fs::path(name).filename().wstring();
    }();
    if (short_name != L"LONGLEVELNAME.LEV") {
        const std::string asked(short_name.begin(), short_name.end());
        EXPECT_EQ(fatalCode([&] { openTextFile(asked); }), 53) << "the short name " << asked;
    }
    EXPECT_EQ(readByteFile("longlevelname.lev"), "long");
}

TEST_F(WindowsFilesTest, NamesAreBytesOfCodePage437) {
    // 0x99 is "Ö" and 0x84 "ä" in code page 437, whatever this Windows's
    // ANSI code page makes of them; a-z alone are taken as capitals.
    writeWide(folder.path() / L"M\u00D6WE.LEV", "moewe");
    EXPECT_EQ(readByteFile("m\x99we.lev"), "moewe");
    EXPECT_EQ(readByteFile("k\x84se.spr"), "");
    EXPECT_EQ(namesOnDisk(), (std::vector<std::wstring>{L"K\u00E4SE.SPR", L"M\u00D6WE.LEV"}));
}

TEST_F(WindowsFilesTest, NamesOutsideCodePage437AreNotListed) {
    // No game name can name these; a best-fit letter must not make one of
    // them pass for another name.
    writeWide(folder.path() / L"\u65E5\u672C.LEV", "x");
    writeWide(folder.path() / L"\u0175ALL.LEV", "x");  // w with a circumflex, best fit "w"
    writeWide(folder.path() / L"plain.lev", "x");
    const auto names = file_system::folderNames(folder.path().string());
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, (std::vector<std::string>{"plain.lev"}));
    EXPECT_EQ(readByteFile("WALL.LEV"), "");  // made anew: the look-alike is not it
    EXPECT_TRUE(fs::exists(folder.path() / L"\u0175ALL.LEV"));
}

TEST_F(WindowsFilesTest, TheSeamTellsFilesFoldersDevicesAndNothing) {
    fs::create_directory(folder.path() / "DIR");
    folder.write("FILE.LEV", "abc");
    using file_system::EntryKind;
    EXPECT_EQ(file_system::lookAt("./FILE.LEV").kind, EntryKind::File);
    EXPECT_EQ(file_system::lookAt("./file.lev").kind, EntryKind::None) << "the rules fold a to z, not the seam";
    EXPECT_EQ(file_system::lookAt("./DIR").kind, EntryKind::Folder);
    EXPECT_EQ(file_system::lookAt("./NOTHING").kind, EntryKind::None);
    EXPECT_EQ(file_system::lookAt("./NUL").kind, EntryKind::None);
    EXPECT_EQ(file_system::lookAt("./A:B").kind, EntryKind::Other);
    EXPECT_EQ(file_system::lookAt(std::string("./FILE.LEV\0X", 12)).kind, EntryKind::None);

    const file_system::OpenFile file = file_system::openRegularFile("./FILE.LEV");
    ASSERT_EQ(file.failure, file_system::Failure::None);
    EXPECT_EQ(file.size, 3U);
    char bytes[8] = {};
    EXPECT_EQ(file_system::readFrom(file.handle, bytes, sizeof bytes), 3U);
    EXPECT_EQ(file_system::readFrom(file.handle, bytes, sizeof bytes), 0U);
    file_system::closeFile(file.handle);
    EXPECT_EQ(file_system::openRegularFile("./MISSING").failure, file_system::Failure::NotFound);
    EXPECT_EQ(file_system::openRegularFile("./NO/FILE").failure, file_system::Failure::NotFound);
    EXPECT_EQ(file_system::openRegularFile("./DIR").failure, file_system::Failure::Refused);

    EXPECT_EQ(file_system::createEmptyFile("./NEW.SPR"), file_system::Creation::Made);
    EXPECT_EQ(file_system::createEmptyFile("./NEW.SPR"), file_system::Creation::Exists);
    EXPECT_EQ(file_system::createEmptyFile("./new.spr"), file_system::Creation::Refused);
    EXPECT_EQ(file_system::createEmptyFile("./DIR"), file_system::Creation::Exists);
    EXPECT_EQ(file_system::createEmptyFile("./NO/NEW.SPR"), file_system::Creation::NotFound);
    EXPECT_EQ(file_system::createEmptyFile("./NUL"), file_system::Creation::Made);
    EXPECT_EQ(file_system::createEmptyFile("./A:B"), file_system::Creation::Refused);
    removeExactly({L"NUL"});
}

}  // namespace
}  // namespace quendrafel::testing
