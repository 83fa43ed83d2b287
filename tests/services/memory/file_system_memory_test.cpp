// The game folder in memory, as the page's game has it, under the game's own
// file rules: this program links the memory version of the file system in
// place of the POSIX one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/file_system.hpp"
#include "services/files.hpp"
#include "services/memory_folder.hpp"

namespace quendrafel {
namespace {

// Checks a folder tree held in memory by changing it through memory_folder and looking at it
// through file_system and the game's own lookup. The tree and its current folder belong to the
// program and not to a test object, so SetUp empties them and puts the same three files in before
// each test. Paths start from the current folder, which some tests change on the way; where they
// do, the same path means another file before and after.
class MemoryFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        memory_folder::clear();
        ASSERT_TRUE(memory_folder::putFile("LEV.INI", "Level1.lev\r\n"));
        ASSERT_TRUE(memory_folder::putFile("Level1.lev", std::string(540, '0')));
        // The folder maps is not made by a call of its own; it comes into being with the file put
        // in it.
        ASSERT_TRUE(memory_folder::putFile("maps/one.txt", "#"));
    }
};

TEST_F(MemoryFolderTest, TheGameFindsAndReadsItsFilesByAnyCase) {
    const FileLookup list = lookUpFile("lev.ini", ".");
    ASSERT_EQ(list.outcome, FileLookup::Outcome::Found);
    // Reads by the path the lookup returned, which has the name as it is stored, not as it was
    // asked for.
    EXPECT_EQ(readFileStart(list.path, 100).bytes, "Level1.lev\r\n");
    const FileLookup level = lookUpFile("LEVEL1.LEV", ".");
    ASSERT_EQ(level.outcome, FileLookup::Outcome::Found);
    // At most 8 bytes are read, but size still tells the length of the whole file, 540.
    const FileStart start = readFileStart(level.path, 8);
    EXPECT_EQ(start.bytes, "00000000");
    EXPECT_EQ(start.size, 540U);
    EXPECT_EQ(lookUpFile("MAPS/ONE.TXT", ".").outcome, FileLookup::Outcome::Found);
    EXPECT_EQ(lookUpFile("LEVEL2.LEV", ".").outcome, FileLookup::Outcome::Missing);
    // A missing folder on the way is told apart from a missing file in a folder that exists.
    EXPECT_EQ(lookUpFile("NONE/X.LEV", ".").outcome, FileLookup::Outcome::NoFolder);
    EXPECT_EQ(readFileStart("./maps", 10).error, kAccessRefused) << "a folder is no file";
}

TEST_F(MemoryFolderTest, AFileMadeThereIsListedAndChangesTheFolder) {
    const auto before = file_system::folderStamp(".");
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(file_system::createEmptyFile("./LEVEL2.LEV"), file_system::Creation::Made);
    // An existing file is reported and not made anew, although the path is the same as in the call
    // before.
    EXPECT_EQ(file_system::createEmptyFile("./LEVEL2.LEV"), file_system::Creation::Exists);
    EXPECT_EQ(file_system::createEmptyFile("./none/X"), file_system::Creation::NotFound);
    EXPECT_NE(file_system::folderStamp("."), before);
    const auto names = file_system::folderNames(".");
    ASSERT_TRUE(names.has_value());
    // Lists what lies directly in the folder, so maps appears without its file. Capitals sort
    // before small letters, which puts LEVEL2.LEV ahead of Level1.lev.
    EXPECT_EQ(*names, (std::vector<std::string>{"LEV.INI", "LEVEL2.LEV", "Level1.lev", "maps"}));
    EXPECT_EQ(lookUpFile("level2.lev", ".").outcome, FileLookup::Outcome::Found);
    EXPECT_EQ(readFileStart("./LEVEL2.LEV", 10).size, 0U);
}

TEST_F(MemoryFolderTest, NoPathLeavesTheFolderOrPassesThroughAFile) {
    EXPECT_FALSE(memory_folder::putFile("../outside", "x"));
    EXPECT_FALSE(memory_folder::putFile("LEV.INI/inside", "x"));
    EXPECT_FALSE(memory_folder::putFile("maps", "x")) << "a folder is not replaced by a file";
    // The way through maps and back ends at the LEV.INI already there, whose content is replaced.
    EXPECT_TRUE(memory_folder::putFile("maps/../LEV.INI", "new")) << "a file is replaced";
    EXPECT_EQ(readFileStart("./LEV.INI", 10).bytes, "new");
    // A ".." above the game folder leads nowhere. If it stayed at the top, as it does at a POSIX
    // root, this would find LEV.INI.
    EXPECT_EQ(file_system::lookAt("../LEV.INI").kind, file_system::EntryKind::None);
    EXPECT_EQ(file_system::openRegularFile("./missing").failure, file_system::Failure::NotFound);
}

TEST_F(MemoryFolderTest, RelativePathsStartFromTheFolderEntered) {
    EXPECT_FALSE(memory_folder::enter("LEV.INI")) << "a file is no folder to enter";
    EXPECT_FALSE(memory_folder::enter("none"));
    // The two refused calls must leave the current folder as it was.
    EXPECT_EQ(memory_folder::currentFolder(), "");
    ASSERT_TRUE(memory_folder::enter("maps"));
    EXPECT_EQ(memory_folder::currentFolder(), "maps");
    EXPECT_EQ(lookUpFile("ONE.TXT", ".").outcome, FileLookup::Outcome::Found);
    // The "." now means maps, so the file in the game folder is no longer found by its bare name.
    EXPECT_EQ(lookUpFile("LEV.INI", ".").outcome, FileLookup::Outcome::Missing);
    EXPECT_EQ(readFileStart("/LEV.INI", 20).bytes, "Level1.lev\r\n") << "\"/\" starts from the game folder";
    EXPECT_EQ(readFileStart("../LEV.INI", 20).bytes, "Level1.lev\r\n");
    // From maps, one ".." reaches the game folder and the second would leave it.
    EXPECT_EQ(file_system::lookAt("../../LEV.INI").kind, file_system::EntryKind::None);
    ASSERT_TRUE(memory_folder::putFile("two.txt", "2"));
    // The file was put by a relative path, and the absolute one shows that it landed in maps.
    EXPECT_EQ(readFileStart("/maps/two.txt", 5).bytes, "2");
    ASSERT_TRUE(memory_folder::enter("/"));
    EXPECT_EQ(memory_folder::currentFolder(), "");
}

TEST_F(MemoryFolderTest, ARemovedFolderTakesEverythingInItAlong) {
    ASSERT_TRUE(memory_folder::putFile("maps/deep/two.txt", "2"));
    // Its name begins with "maps" too, so a removal that compared beginnings without the slash
    // would take it along.
    ASSERT_TRUE(memory_folder::putFile("mapsake.txt", "not inside"));
    ASSERT_TRUE(memory_folder::enter("maps/deep"));
    // Asked by "/", since "." means maps/deep at this point.
    const auto before = file_system::folderStamp("/");
    EXPECT_TRUE(memory_folder::remove("/maps"));
    EXPECT_EQ(memory_folder::currentFolder(), "") << "the current folder went with it";
    EXPECT_NE(file_system::folderStamp("/"), before);
    EXPECT_EQ(file_system::folderNames("/"), (std::vector<std::string>{"LEV.INI", "Level1.lev", "mapsake.txt"}));
    EXPECT_EQ(file_system::lookAt("maps/deep/two.txt").kind, file_system::EntryKind::None);
    EXPECT_TRUE(memory_folder::remove("Level1.lev"));
    // Names already gone, the game folder itself and a path leading out of it; the listing below
    // shows that none of these calls changed anything.
    for (const char* nothing : {"Level1.lev", "maps", "", "/", "../LEV.INI"}) {
        EXPECT_FALSE(memory_folder::remove(nothing)) << nothing;
    }
    EXPECT_EQ(file_system::folderNames("."), (std::vector<std::string>{"LEV.INI", "mapsake.txt"}));
}

TEST_F(MemoryFolderTest, AnEntryHasOneIdentityByEveryPath) {
    const std::uint64_t one = memory_folder::identityOf("maps/one.txt");
    // 0 stands for no entry, as the last two checks show, so a real file must have another value.
    EXPECT_NE(one, 0U);
    // Dots and a doubled slash are resolved before the entry is identified.
    EXPECT_EQ(memory_folder::identityOf("./maps/../maps//one.txt"), one);
    EXPECT_NE(memory_folder::identityOf("LEV.INI"), one);
    EXPECT_NE(memory_folder::identityOf("maps"), one);
    EXPECT_EQ(memory_folder::identityOf("maps/ONE.TXT"), 0U) << "a path, not a game name: case counts";
    EXPECT_EQ(memory_folder::identityOf("none"), 0U);
}

}  // namespace
}  // namespace quendrafel
