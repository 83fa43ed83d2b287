// Whole-file writes that never cost the file that was there.
#include "storage/atomic_write.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>

#include "tests/support/game_folder.hpp"
#include "tests/support/small_disk.hpp"

namespace quendrafel::testing {
namespace {

namespace fs = std::filesystem;

// The word struct is needed because a function is also called stat. lstat does not follow links,
// so a link is reported as itself. On failure the zeroed result goes back, and the caller's own
// checks run on it.
struct stat statOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits.
mode_t modeOf(const fs::path& path) { return statOf(path).st_mode & 07777; }

TEST(AtomicWrite, ANewFileGetsTheUsualModeNotThatOfATemporaryFile) {
    GameFolder folder;
    // With this mask the usual 0666 becomes 0644, whatever the caller's setting was. The mask
    // belongs to the whole process, so it is put back right after the write.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(writeFileAtomically("NEW.LEV", "bytes"), "");
    ::umask(mask);
    EXPECT_EQ(folder.read("NEW.LEV"), "bytes");
    EXPECT_EQ(modeOf("NEW.LEV"), 0644U);
    EXPECT_EQ(folder.files(), std::vector<std::string>{"NEW.LEV"});
}

TEST(AtomicWrite, AReplacedFileKeepsItsMode) {
    GameFolder folder;
    // The old content is longer than the new, so bytes left over from it would show.
    folder.write("OLD.LEV", "a much longer old content");
    // 0640 is not what a new file gets under the common mask 022, so losing the old mode would be
    // noticed.
    ASSERT_EQ(::chmod("OLD.LEV", 0640), 0);
    EXPECT_EQ(writeFileAtomically(folder.path() / "OLD.LEV", "new"), "");
    EXPECT_EQ(folder.read("OLD.LEV"), "new");
    EXPECT_EQ(modeOf("OLD.LEV"), 0640U);
    EXPECT_EQ(folder.files(), std::vector<std::string>{"OLD.LEV"});
}

TEST(AtomicWrite, ALinkToAFileReplacesTheFileAndStaysALink) {
    GameFolder folder;
    fs::create_directory("real");
    folder.write("real/TARGET.LEV", "old");
    fs::create_symlink("real/TARGET.LEV", "LINK.LEV");
    EXPECT_EQ(writeFileAtomically("LINK.LEV", "new"), "");
    // Renaming a new file over the link's own name would turn it into a regular file and leave the
    // target old.
    EXPECT_TRUE(fs::is_symlink("LINK.LEV"));
    EXPECT_EQ(folder.read("real/TARGET.LEV"), "new");
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"LINK.LEV", "real"}));
}

TEST(AtomicWrite, FilesNamedLikeATemporaryFileAreNeitherWrittenThroughNorLost) {
    GameFolder folder;
    folder.write("victim", "precious");
    // Opening this name for writing would follow the link and overwrite victim. The next line
    // takes a second likely name with a regular file.
    fs::create_symlink("victim", "OUT.LEV.part");
    folder.write(".OUT.LEV.part", "mine");
    EXPECT_EQ(writeFileAtomically("OUT.LEV", "new"), "");
    EXPECT_EQ(folder.read("victim"), "precious");
    EXPECT_EQ(fs::read_symlink("OUT.LEV.part"), "victim");
    EXPECT_EQ(folder.read(".OUT.LEV.part"), "mine");
    EXPECT_EQ(folder.files(), (std::vector<std::string>{".OUT.LEV.part", "OUT.LEV", "OUT.LEV.part", "victim"}));
}

TEST(AtomicWrite, RefusalsLeaveNothingBehind) {
    GameFolder folder;
    fs::create_directory("outdir");
    fs::create_symlink("nowhere", "DANGLING");
    EXPECT_EQ(writeFileAtomically("outdir", "x"), "is a directory");
    EXPECT_EQ(writeFileAtomically("no/such/folder/OUT", "x"), "no such file or directory");
    EXPECT_EQ(writeFileAtomically("DANGLING", "x"), "it is a symbolic link to a file that does not exist");
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"DANGLING", "outdir"}));
    EXPECT_TRUE(fs::is_empty("outdir"));
    // Opening a dangling link for creation would make its target, so the target must still be
    // absent.
    EXPECT_FALSE(fs::exists("nowhere"));
}

TEST(AtomicWrite, APipeIsWrittenInPlaceAndStaysAPipe) {
    GameFolder folder;
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    // Opening a pipe waits for the other end, so the reader needs its own thread.
    // std::launch::async forces that; a deferred reader would start only at get(), after a write
    // that cannot finish.
    auto read = std::async(std::launch::async, [] {
        std::ifstream in("pipe", std::ios::binary);
        std::ostringstream got;
        got << in.rdbuf();
        return got.str();
    });
    EXPECT_EQ(writeFileAtomically("pipe", "through the pipe"), "");
    // The reader ends only once the writer has closed the pipe, so this also shows that the write
    // closes it.
    EXPECT_EQ(read.get(), "through the pipe");
    EXPECT_TRUE(S_ISFIFO(statOf("pipe").st_mode));
    EXPECT_EQ(folder.files(), std::vector<std::string>{"pipe"});
}

TEST(AtomicWrite, ADeviceIsWrittenInPlaceAndItsFailureReported) {
    // /dev/full fails every write as a full disk does.
    EXPECT_EQ(writeFileAtomically("/dev/full", "x"), "no space left on device");
    EXPECT_TRUE(S_ISCHR(statOf("/dev/full").st_mode));
    EXPECT_EQ(writeFileAtomically("/dev/null", "x"), "");
    EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));
}

TEST(AtomicWrite, AFullDiskKeepsTheOldFile) {
    GameFolder folder;
    const SmallDisk disk(folder.path() / "disk", 64 * 1024);
    // Where the small disk cannot be mounted, the test is skipped with the reason instead of
    // failing.
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    const fs::path out = disk.path() / "OUT.LEV";
    ASSERT_EQ(writeFileAtomically(out, std::string(540, '\1')), "");
    // The disk is filled after the old file is in place, so only the second write runs out of
    // space.
    ASSERT_TRUE(disk.fill());
    EXPECT_EQ(writeFileAtomically(out, std::string(540, '\2')), "no space left on device");
    // Old and new have the same length but different bytes, so even a partial overwrite would be
    // seen.
    EXPECT_EQ(folder.read("disk/OUT.LEV"), std::string(540, '\1'));
    EXPECT_EQ(namesIn(disk.path()), (std::vector<std::string>{"OUT.LEV", "filler"}));
}

}  // namespace
}  // namespace quendrafel::testing
