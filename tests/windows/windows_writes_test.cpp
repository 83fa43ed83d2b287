// Whole-file writes and the maker's files on Windows: a file is replaced
// whole or left as it was, bytes pass without line-end translation, and two
// names of one file are known as one.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "storage/atomic_write.hpp"
#include "storage/scratch_folder.hpp"
#include "tools/maker/maker_files.hpp"

namespace quendrafel::testing {
namespace {

namespace fs = std::filesystem;

class WindowsWrites : public ::testing::Test {
protected:
    void SetUp() override { scratch.enter(); }

    static std::string contentOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    static std::vector<std::string> names() {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(".")) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    ScratchFolder scratch{"windows-writes"};
};

TEST_F(WindowsWrites, ReplacesAFileWholeAndLeavesNoTemporaryFile) {
    const std::string bytes("new\r\n\n\x1A\0end", 11);
    EXPECT_EQ(writeFileAtomically("OUT.LEV", "old"), "");
    EXPECT_EQ(writeFileAtomically("out.lev", bytes), "");
    EXPECT_EQ(contentOf("OUT.LEV"), bytes);
    EXPECT_EQ(names(), std::vector<std::string>{"OUT.LEV"});
}

TEST_F(WindowsWrites, AFailedWriteCostsNothing) {
    std::ofstream("KEEP.LEV", std::ios::binary) << "kept";
    // Open elsewhere without sharing, as an editor may hold it: the file
    // cannot be replaced now, and must stay as it was.
    const HANDLE held = ::CreateFileW(L"KEEP.LEV", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_NE(writeFileAtomically("KEEP.LEV", "lost"), "");
    ::CloseHandle(held);
    EXPECT_EQ(contentOf("KEEP.LEV"), "kept");
    fs::create_directory("FOLDER");
    EXPECT_EQ(writeFileAtomically("FOLDER", "x"), systemReason(EISDIR));
    EXPECT_NE(writeFileAtomically("MISSING/OUT.LEV", "x"), "");
    EXPECT_EQ(names(), (std::vector<std::string>{"FOLDER", "KEEP.LEV"}));
}

TEST_F(WindowsWrites, ADeviceIsWrittenInPlace) {
    EXPECT_EQ(writeFileAtomically("NUL", "into nothing"), "");
    EXPECT_TRUE(names().empty());
}

TEST_F(WindowsWrites, TheMakersFilesAreBytes) {
    const std::string bytes(
        "a\r\nb\nc\x1A"
        "d",
        8);
    EXPECT_EQ(maker::writeOutput("MAP.TXT", bytes), "");
    const maker::Input input = maker::readInput("map.txt");
    EXPECT_EQ(input.error, "");
    EXPECT_EQ(input.bytes, bytes);
    EXPECT_NE(maker::readInput("NONE.TXT").error.find("NONE.TXT"), std::string::npos);

    std::ofstream("OTHER.TXT") << "x";
    EXPECT_TRUE(maker::sameFile("MAP.TXT", "map.txt"));
    EXPECT_TRUE(maker::sameFile("MAP.TXT", ".\\MAP.TXT"));
    EXPECT_FALSE(maker::sameFile("MAP.TXT", "OTHER.TXT"));
    EXPECT_FALSE(maker::sameFile("MAP.TXT", "NONE.TXT"));
}

}  // namespace
}  // namespace quendrafel::testing
