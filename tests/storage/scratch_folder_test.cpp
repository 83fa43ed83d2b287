#include "storage/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quendrafel::testing {
namespace {

namespace fs = std::filesystem;

TEST(ScratchFolder, GoesWithEverythingInItAndGivesBackTheFolderCurrentBefore) {
    const fs::path before = fs::current_path();
    fs::path made;
    {
        ScratchFolder scratch("unit");
        made = scratch.path();
        EXPECT_EQ(made.filename().string().rfind("quendrafel-unit-", 0), 0U) << made;
        // Windows gives the temporary folder with a separator at its end;
        // "/" "" ends every path so, and its parent is then the folder itself.
        EXPECT_EQ(made.parent_path(), (fs::temp_directory_path() / "").parent_path());
        scratch.enter();
        EXPECT_EQ(fs::current_path(), fs::canonical(made));
        fs::create_directories("deep/er");
        std::ofstream("deep/er/file") << "x";
        // A test that took away the right to change it still leaves no trace.
        fs::permissions(made, fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(fs::current_path(), before);
}

TEST(ScratchFolder, TwoAreNeverTheSame) {
    const ScratchFolder first("unit");
    const ScratchFolder second("unit");
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(fs::is_directory(first.path()));
    EXPECT_TRUE(fs::is_directory(second.path()));
}

}  // namespace
}  // namespace quendrafel::testing
