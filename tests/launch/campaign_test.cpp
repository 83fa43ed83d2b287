// The player's copy of the shipped campaign: made once, renewed when the
// shipped one changes, kept when the player changed it.
#include "launch/campaign.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/game_folder.hpp"
#ifndef _WIN32
#include "tests/support/small_disk.hpp"
#endif

namespace quendrafel::launch {
namespace {

namespace fs = std::filesystem;

// Runs preparePlayerCopy on real folders in a scratch directory and checks the folder and message
// it returns and the files it leaves. The usual path is a first call that makes the copy, a change
// to the shipped files, the copy or both, and a second call whose outcome is checked. Messages are
// matched by a telling part, and an empty one means the start had nothing to say. The last two
// tests cover how the player's folder and the shipped one are found.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator promises no order. Callers drop the lock file and compare with a list of one
    // name, so it does not matter; a longer list would need sorting.
    return names;
}

// Each test gets a new fixture with a small shipped campaign. SetUp does not create copy or its
// parent folders, so a first start has to make the whole path.
class PlayerCopy : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(shipped);
        ship("LEV.INI", "LEVEL01.LEV\r\n");
        ship("LEVEL01.LEV", std::string(540, '\0'));
        ship("OBJ.SPR", std::string(400, '\1'));
    }

    // Adds a shipped file or replaces its whole content. The temporary stream closes at the end of
    // the statement, so the bytes are written out before the test goes on.
    void ship(const std::string& name, const std::string& content) const {
        std::ofstream(shipped / name, std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string, so a comparison with non-empty
    // content also fails when the file is missing. Binary mode keeps the line ends as they are.
    static std::string contentOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // The copy's files without the record of what it was made from.
    std::map<std::string, std::string> copiedFiles() const {
        auto files = testing::folderContents(copy);
        files.erase(kCopyRecordName);
        return files;
    }

    // Must stay above shipped and copy: members are initialised in the order they are declared,
    // and both paths are built from scratch.path().
    testing::GameFolder scratch;
    fs::path shipped = scratch.path() / "usr" / "share" / "quendrafel" / "campaign";
    fs::path copy = scratch.path() / "home" / ".local" / "share" / "quendrafel" / "campaign";
};

TEST_F(PlayerCopy, FirstStartCopiesEveryFileAndLeavesTheShippedOnesAlone) {
    const auto before = testing::folderContents(shipped);
    const CampaignCopy made = preparePlayerCopy(shipped, copy);
    EXPECT_EQ(made.folder, copy);
    EXPECT_NE(made.message.find("copied"), std::string::npos) << made.message;
    EXPECT_EQ(copiedFiles(), before);
    EXPECT_EQ(testing::folderContents(shipped), before);
    // Nothing half-made is left beside the copy.
    auto names = namesIn(copy.parent_path());
    std::erase(names, ".campaign-lock");
    EXPECT_EQ(names, std::vector<std::string>{"campaign"});
}

TEST_F(PlayerCopy, SecondStartUsesTheCopyQuietly) {
    preparePlayerCopy(shipped, copy);
    const auto made = preparePlayerCopy(shipped, copy);
    EXPECT_EQ(made.folder, copy);
    EXPECT_EQ(made.message, "");
}

TEST_F(PlayerCopy, FilesTheGameCreatesDoNotCountAsChanges) {
    preparePlayerCopy(shipped, copy);
    std::ofstream(copy / "LEVEL02.LEV");  // a missing level, created empty
    // Still 540 bytes, with 2 in place of 0: the size alone would not show that the shipped level
    // changed.
    ship("LEVEL01.LEV", std::string(540, '\2'));
    const auto made = preparePlayerCopy(shipped, copy);
    EXPECT_NE(made.message.find("updated"), std::string::npos) << made.message;
    EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, '\2'));
}

TEST_F(PlayerCopy, ANewerShippedCampaignReplacesAnUnchangedCopy) {
    preparePlayerCopy(shipped, copy);
    ship("LEV.INI", "LEVEL01.LEV\r\nLEVEL02.LEV\r\n");
    ship("LEVEL02.LEV", std::string(540, '\3'));
    const auto made = preparePlayerCopy(shipped, copy);
    EXPECT_EQ(made.folder, copy);
    EXPECT_NE(made.message.find("updated"), std::string::npos) << made.message;
    EXPECT_EQ(copiedFiles(), testing::folderContents(shipped));
    auto names = namesIn(copy.parent_path());
    std::erase(names, ".campaign-lock");
    EXPECT_EQ(names, std::vector<std::string>{"campaign"});
}

TEST_F(PlayerCopy, AChangedCopyIsKeptEvenWhenTheShippedOneIsNewer) {
    preparePlayerCopy(shipped, copy);
    std::ofstream(copy / "LEV.INI", std::ios::binary) << "MINE.LEV\r\n";
    // Unchanged campaign: the change is simply played.
    EXPECT_EQ(preparePlayerCopy(shipped, copy).message, "");
    EXPECT_EQ(contentOf(copy / "LEV.INI"), "MINE.LEV\r\n");

    ship("LEVEL01.LEV", std::string(540, '\2'));
    const auto made = preparePlayerCopy(shipped, copy);
    EXPECT_EQ(made.folder, copy);
    EXPECT_NE(made.message.find("delete that folder"), std::string::npos) << made.message;
    EXPECT_EQ(contentOf(copy / "LEV.INI"), "MINE.LEV\r\n");
    // The copy is kept as a whole: the level the player did not touch stays at its old zeros too,
    // rather than being renewed beside the player's list.
    EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, '\0'));
}

// The deletion must hold back the update: OBJ.SPR does not return, and the level keeps its old
// zeros although the shipped one now differs.
TEST_F(PlayerCopy, ADeletedFileIsAChangeToo) {
    preparePlayerCopy(shipped, copy);
    fs::remove(copy / "OBJ.SPR");
    ship("LEVEL01.LEV", std::string(540, '\2'));
    preparePlayerCopy(shipped, copy);
    EXPECT_FALSE(fs::exists(copy / "OBJ.SPR"));
    EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, '\0'));
}

TEST_F(PlayerCopy, AFolderThePlayerMadeIsTheirs) {
    fs::create_directories(copy);
    std::ofstream(copy / "LEV.INI", std::ios::binary) << "OWN.LEV\r\n";
    const auto made = preparePlayerCopy(shipped, copy);
    EXPECT_EQ(made.folder, copy);
    EXPECT_EQ(made.message, "");
    EXPECT_EQ(contentOf(copy / "LEV.INI"), "OWN.LEV\r\n");
    // The folder came without a record and none is added: with one, a later start could take the
    // player's files for an unchanged copy and replace them.
    EXPECT_FALSE(fs::exists(copy / kCopyRecordName));
}

TEST_F(PlayerCopy, AnUpdateKeepsWhatThePlayerAddedAndTouchesNoFolderOfTheirs) {
    preparePlayerCopy(shipped, copy);
    std::ofstream(copy / "race.qdm", std::ios::binary) << "quendrafel-demo 1\n";
    fs::create_directories(copy / "own");
    std::ofstream(copy / "own" / "LEV.INI", std::ios::binary) << "A.LEV\r\n";
    // What a careful player keeps beside the copy.
    fs::create_directories(copy.parent_path() / "campaign.old");
    std::ofstream(copy.parent_path() / "campaign.old" / "LEV.INI", std::ios::binary) << "SAVED.LEV\r\n";
    ship("LEVEL01.LEV", std::string(540, '\2'));

    const auto made = preparePlayerCopy(shipped, copy);
    EXPECT_NE(made.message.find("updated"), std::string::npos) << made.message;
    EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, '\2'));
    EXPECT_EQ(contentOf(copy / "race.qdm"), "quendrafel-demo 1\n");
    EXPECT_EQ(contentOf(copy / "own" / "LEV.INI"), "A.LEV\r\n");
    EXPECT_EQ(contentOf(copy.parent_path() / "campaign.old" / "LEV.INI"), "SAVED.LEV\r\n");
    // The next update still sees the copy as unchanged.
    ship("LEVEL01.LEV", std::string(540, '\3'));
    // Needs the first update to have renewed the record: the level now holds 2s, which a record of
    // the original zeros would show as the player's change.
    EXPECT_NE(preparePlayerCopy(shipped, copy).message.find("updated"), std::string::npos);
    EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, '\3'));
}

TEST_F(PlayerCopy, GamesStartedAtOnceUpdateTheCopyOnce) {
    for (int round = 0; round < 10; ++round) {
        preparePlayerCopy(shipped, copy);
        // Letters a to j, one a round, so the shipped level differs from the copy whenever the
        // threads start.
        ship("LEVEL01.LEV", std::string(540, static_cast<char>('a' + round)));
        // Sized before the threads start, because each one writes its result into its own element
        // and growing the vector would move them.
        std::vector<CampaignCopy> made(6);
        std::vector<std::thread> starts;
        for (auto& one : made) {
            // The loop variable is itself a reference, so capturing it by reference binds to the
            // vector's element, which outlives the loop step.
            starts.emplace_back([&] { one = preparePlayerCopy(shipped, copy); });
        }
        for (auto& start : starts) {
            start.join();
        }
        int updates = 0;
        for (const auto& one : made) {
            EXPECT_EQ(one.folder, copy) << one.message;
            EXPECT_EQ(one.message.find("you changed"), std::string::npos) << one.message;
            // Counts the starts that had something to say: one that updates and five that find the
            // work done give 1.
            updates += one.message.empty() ? 0 : 1;
        }
        EXPECT_EQ(updates, 1) << "round " << round;
        EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, static_cast<char>('a' + round)));
    }
}

TEST_F(PlayerCopy, FirstStartCleansWhatAKilledCopyLeft) {
    preparePlayerCopy(shipped, copy);
    fs::remove_all(copy);
    // A first copy killed while it wrote, in the folder it makes for that.
    fs::create_directories(copy.parent_path() / ".campaign-new-Xy12zW");
    std::ofstream(copy.parent_path() / ".campaign-new-Xy12zW" / "LEV.INI") << "half";
    EXPECT_NE(preparePlayerCopy(shipped, copy).message.find("copied"), std::string::npos);
    auto names = namesIn(copy.parent_path());
    std::erase(names, ".campaign-lock");
    EXPECT_EQ(names, std::vector<std::string>{"campaign"});
}

#ifndef _WIN32
TEST_F(PlayerCopy, AFullDiskIsNamedAsTheReason) {
    const testing::SmallDisk disk(scratch.path() / "disk", 64 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    // 100 KiB cannot fit on a 64 KiB disk, while the other three files come to 13 + 540 + 400 =
    // 953 bytes, so LEVEL02.LEV is the one the message must name.
    ship("LEVEL02.LEV", std::string(100 * 1024, '\1'));
    const fs::path on_disk = disk.path() / "quendrafel" / "campaign";
    const auto made = preparePlayerCopy(shipped, on_disk);
    EXPECT_TRUE(made.folder.empty());
    EXPECT_NE(made.message.find("LEVEL02.LEV: no space left on device"), std::string::npos) << made.message;
    EXPECT_FALSE(fs::exists(on_disk));
}
#endif

TEST_F(PlayerCopy, Failures) {
    // A file where the copy's folder would go.
    fs::create_directories(copy.parent_path());
    std::ofstream(copy) << "x";
    EXPECT_TRUE(preparePlayerCopy(shipped, copy).folder.empty());
    fs::remove(copy);

    // Nothing shipped.
    const auto nothing = preparePlayerCopy(scratch.path() / "missing", copy);
    EXPECT_TRUE(nothing.folder.empty());
    EXPECT_NE(nothing.message.find("missing"), std::string::npos) << nothing.message;
    EXPECT_FALSE(fs::exists(copy));
}

// The first argument is the value of XDG_DATA_HOME, the second the home folder, with nullptr for
// one that is not set. An absolute data folder wins, then an absolute home folder; without either
// the result is an empty path.
TEST(CampaignPlaces, PlayerFolderFromTheEnvironment) {
    EXPECT_EQ(playerCampaignFolder("/data", "/home/p"), fs::path("/data/quendrafel/campaign"));
    EXPECT_EQ(playerCampaignFolder(nullptr, "/home/p"), fs::path("/home/p/.local/share/quendrafel/campaign"));
    // A relative XDG_DATA_HOME is to be ignored.
    EXPECT_EQ(playerCampaignFolder("data", "/home/p"), fs::path("/home/p/.local/share/quendrafel/campaign"));
    EXPECT_EQ(playerCampaignFolder("", "/home/p"), fs::path("/home/p/.local/share/quendrafel/campaign"));
    EXPECT_EQ(playerCampaignFolder(nullptr, nullptr), fs::path());
    EXPECT_EQ(playerCampaignFolder(nullptr, "relative"), fs::path());
}

TEST(CampaignPlaces, ShippedCampaignInstalledOrInABuildFolder) {
    testing::GameFolder scratch;
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    EXPECT_FALSE(findShippedCampaign(bin));

    fs::create_directories(bin / "game-data");
    std::ofstream(bin / "game-data" / "LEV.INI");
    EXPECT_EQ(findShippedCampaign(bin), bin / "game-data");

    const fs::path installed = scratch.path() / "share" / "quendrafel" / "campaign";
    fs::create_directories(installed);
    std::ofstream(installed / "LEV.INI");
    // Both places now hold a LEV.INI, so this checks the order too: the installed folder, ../share
    // seen from bin, wins over game-data.
    EXPECT_EQ(findShippedCampaign(bin), installed);
    EXPECT_FALSE(findShippedCampaign(fs::path()));
}

}  // namespace
}  // namespace quendrafel::launch
