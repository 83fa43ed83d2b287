// The player's copy of the shipped campaign: made once, renewed when the
// shipped one changes, kept when the player changed it.
#include "launch/campaign.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/game_folder.hpp"
#ifndef _WIN32
#include <sys/stat.h>

#include "tests/support/small_disk.hpp"
#endif

namespace quendrafel::launch {
namespace {

namespace fs = std::filesystem;

// Lists one level, folders and dot files included. The order is whatever the file system gives, so
// callers sort before comparing with a list of several names.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Each test gets its own scratch folder holding a small shipped campaign and a path for the copy.
// The copy's folder is not created here, so a test starts as a player's first start does unless it
// makes the folder itself.
class PlayerCopy : public ::testing::Test {
protected:
    // Some tests also call this by hand after wiping the scratch folder, so it has to build
    // everything from nothing, the shipped folder included.
    void SetUp() override {
        fs::create_directories(shipped);
        ship("LEV.INI", "LEVEL01.LEV\r\n");
        ship("LEVEL01.LEV", std::string(540, '\0'));
        ship("OBJ.SPR", std::string(400, '\1'));
    }

    // Creates or overwrites a shipped file, which is how the tests publish a newer campaign. The
    // temporary stream closes at the end of the statement, so the content is on disk before the
    // next call reads it. Binary mode keeps the CR LF bytes as given.
    void ship(const std::string& name, const std::string& content) const {
        std::ofstream(shipped / name, std::ios::binary) << content;
    }
    // A missing file reads as an empty text, the same as an empty file, so tests that care about
    // the difference ask fs::exists.
    static std::string contentOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // The copy's files without the record of what it was made from.
    std::map<std::string, std::string> copiedFiles() const {
        // The record lies inside the copy but has no counterpart among the shipped files, so a
        // direct comparison of the two folders would fail without taking it out.
        auto files = testing::folderContents(copy);
        files.erase(kCopyRecordName);
        return files;
    }

    // Must stay declared before the two paths: members are initialized in this order and both
    // paths are built from it.
    testing::GameFolder scratch;
    fs::path shipped = scratch.path() / "usr" / "share" / "quendrafel" / "campaign";
    fs::path copy = scratch.path() / "home" / ".local" / "share" / "quendrafel" / "campaign";
};

TEST_F(PlayerCopy, FirstStartCopiesEveryFileAndLeavesTheShippedOnesAlone) {
    // Taken before the copy is made, so it serves twice: as what the copy must hold and as proof
    // that the shipped folder was not written to.
    const auto before = testing::folderContents(shipped);
    const CampaignCopy made = preparePlayerCopy(shipped, copy);
    EXPECT_EQ(made.folder, copy);
    EXPECT_NE(made.message.find("copied"), std::string::npos) << made.message;
    EXPECT_EQ(copiedFiles(), before);
    EXPECT_EQ(testing::folderContents(shipped), before);
    // Nothing half-made is left beside the copy.
    auto names = namesIn(copy.parent_path());
    // The lock file stays beside the copy after a start, so it is taken out before the check; a
    // staging folder left behind would still show as a second name.
    std::erase(names, ".campaign-lock");
    EXPECT_EQ(names, std::vector<std::string>{"campaign"});
}

TEST_F(PlayerCopy, SecondStartUsesTheCopyQuietly) {
    preparePlayerCopy(shipped, copy);
    const auto made = preparePlayerCopy(shipped, copy);
    EXPECT_EQ(made.folder, copy);
    // An empty message means there is nothing to tell the player, while the folder is still set
    // and the game can start.
    EXPECT_EQ(made.message, "");
}

TEST_F(PlayerCopy, FilesTheGameCreatesDoNotCountAsChanges) {
    preparePlayerCopy(shipped, copy);
    // A missing level, created empty.
    std::ofstream(copy / "LEVEL02.LEV");  // NOLINT(bugprone-unused-raii): made and closed at once
    // The update is the probe: had the empty LEVEL02.LEV counted as a player's change, this newer
    // level would have been held back instead of copied.
    ship("LEVEL01.LEV", std::string(540, '\2'));
    const auto made = preparePlayerCopy(shipped, copy);
    EXPECT_NE(made.message.find("updated"), std::string::npos) << made.message;
    EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, '\2'));
}

TEST_F(PlayerCopy, ANewerShippedCampaignReplacesAnUnchangedCopy) {
    // A record among the shipped files (a copy shipped as it is) is not a
    // campaign file: the copy's record is its own.
    ship(kCopyRecordName, "0000000000000000-0 LEV.INI\n");
    preparePlayerCopy(shipped, copy);
    // One file changes and one is new, so the update has to both replace and add.
    ship("LEV.INI", "LEVEL01.LEV\r\nLEVEL02.LEV\r\n");
    ship("LEVEL02.LEV", std::string(540, '\3'));
    const auto made = preparePlayerCopy(shipped, copy);
    EXPECT_EQ(made.folder, copy);
    EXPECT_NE(made.message.find("updated"), std::string::npos) << made.message;
    // Here the shipped folder has a record of its own, so it is taken out on both sides; what
    // remains must match file for file.
    auto shipped_files = testing::folderContents(shipped);
    shipped_files.erase(kCopyRecordName);
    EXPECT_EQ(copiedFiles(), shipped_files);
    auto names = namesIn(copy.parent_path());
    std::erase(names, ".campaign-lock");
    EXPECT_EQ(names, std::vector<std::string>{"campaign"});
}

TEST_F(PlayerCopy, AChangedCopyIsKeptEvenWhenTheShippedOneIsNewer) {
    preparePlayerCopy(shipped, copy);
    // From here on LEV.INI no longer matches what the copy's record says was copied.
    std::ofstream(copy / "LEV.INI", std::ios::binary) << "MINE.LEV\r\n";
    // Unchanged campaign: the change is simply played.
    EXPECT_EQ(preparePlayerCopy(shipped, copy).message, "");
    EXPECT_EQ(contentOf(copy / "LEV.INI"), "MINE.LEV\r\n");

    // Now both sides have changed, and in different files, so the two changes could be told apart
    // and merged.
    ship("LEVEL01.LEV", std::string(540, '\2'));
    const auto made = preparePlayerCopy(shipped, copy);
    EXPECT_EQ(made.folder, copy);
    // The player is told how to get the new campaign: once the folder is gone, the next start
    // makes a fresh copy.
    EXPECT_NE(made.message.find("delete that folder"), std::string::npos) << made.message;
    EXPECT_EQ(contentOf(copy / "LEV.INI"), "MINE.LEV\r\n");
    // The level the player never touched stays old as well. One changed file holds back the whole
    // update, so an edited LEV.INI is not mixed with newer levels.
    EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, '\0'));
}

// A file that is in the record but gone from the copy counts like an edited one: it is not put
// back, and the newer level is held back too.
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
    // Made without a copy record, which is what marks this folder as the player's own.
    std::ofstream(copy / "LEV.INI", std::ios::binary) << "OWN.LEV\r\n";
    const auto made = preparePlayerCopy(shipped, copy);
    EXPECT_EQ(made.folder, copy);
    EXPECT_EQ(made.message, "");
    EXPECT_EQ(contentOf(copy / "LEV.INI"), "OWN.LEV\r\n");
    // Writing a record here would claim the folder as a copy, and a later start could then update
    // over the player's files.
    EXPECT_FALSE(fs::exists(copy / kCopyRecordName));
}

TEST_F(PlayerCopy, AnUpdateKeepsWhatThePlayerAddedAndTouchesNoFolderOfTheirs) {
    preparePlayerCopy(shipped, copy);
    // Neither this file nor the subfolder below is in the copy's record. The subfolder even holds
    // a LEV.INI, so matching by bare file name would wrongly touch it.
    std::ofstream(copy / "race.qdm", std::ios::binary) << "quendrafel-demo 1\n";
    fs::create_directories(copy / "own");
    std::ofstream(copy / "own" / "LEV.INI", std::ios::binary) << "A.LEV\r\n";
    // What a careful player keeps beside the copy.
    fs::create_directories(copy.parent_path() / "campaign.old");
    // An update that moved the old copy aside under such a name would destroy this folder.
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
    // This works because the first update rewrote the record along with the files. With the old
    // record left in place, the new LEVEL01.LEV would look like a player's edit and this update
    // would be refused.
    EXPECT_NE(preparePlayerCopy(shipped, copy).message.find("updated"), std::string::npos);
    EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, '\3'));
}

TEST_F(PlayerCopy, GamesStartedAtOnceUpdateTheCopyOnce) {
    for (int round = 0; round < 10; ++round) {
        // Makes the copy in round 0; in later rounds the copy is already current and this does
        // nothing. Either way the round starts from an up-to-date copy, so the next line creates
        // exactly one pending update.
        preparePlayerCopy(shipped, copy);
        ship("LEVEL01.LEV", std::string(540, static_cast<char>('a' + round)));
        // Sized before the threads start and not grown afterwards, so each thread can write its
        // own element through a reference without a lock.
        std::vector<CampaignCopy> made(6);
        std::vector<std::thread> starts;
        for (auto& one : made) {
            starts.emplace_back([&] { one = preparePlayerCopy(shipped, copy); });
        }
        for (auto& start : starts) {
            // All the starts have to finish before their results are read below.
            start.join();
        }
        int updates = 0;
        for (const auto& one : made) {
            EXPECT_EQ(one.folder, copy) << one.message;
            // A start that looked at the copy halfway through another's update would see files
            // that do not match the record and blame the player.
            EXPECT_EQ(one.message.find("you changed"), std::string::npos) << one.message;
            // Counts the starts that had something to say. The one that did the update reports it;
            // the other five find the work done and stay quiet.
            updates += one.message.empty() ? 0 : 1;
        }
        EXPECT_EQ(updates, 1) << "round " << round;
        EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, static_cast<char>('a' + round)));
    }
}

TEST_F(PlayerCopy, OnlyWhatAKilledCopyLeftIsCleanedAway) {
    preparePlayerCopy(shipped, copy);
    const fs::path parent = copy.parent_path();
    // A first copy killed while it wrote, in the folder it makes and marks for that,
    const fs::path killed = parent / ".campaign-new-Xy12zW";
    // The mark written inside is what tells this folder from the player's .campaign-new-abc123
    // below, whose name has the same form but which holds no mark.
    fs::create_directories(killed);
    std::ofstream(killed / kStagingMarkName).flush();
    std::ofstream(killed / "LEV.INI") << "half";
    // an update's temporary files, staged content and a first copy's mark,
    for (const char* name : {".LEVEL01.LEV.Ab12Cd", "..quendrafel-copy.XyZ123", ".LEVEL01.LEV.quendrafel-new",
                             "..OBJ.SPR.quendrafel-new.q1W2e3", ".LEV.INI.123456", kStagingMarkName}) {
        // The names follow the forms of temporary files: a dot, the name of a campaign file or of
        // the record, then six letters or digits, the .quendrafel-new ending, or both.
        std::ofstream(copy / name) << "half";
    }
    // and the player's own, of names alike, which stay.
    fs::create_directories(parent / ".campaign-new-abc123");
    std::ofstream(parent / ".campaign-new-abc123" / "LEV.INI") << "mine";
    for (const char* name : {".LEVEL01.LEV.old", ".NOTES.TXT.Ab12Cd", ".LEVEL01.LEV.Ab12Cd.txt"}) {
        // Each name misses the pattern in one respect: .old is no six-character ending, NOTES.TXT
        // is not a campaign file, and in the last one .txt follows the ending.
        std::ofstream(copy / name) << "mine";
    }
    // Cleaning needs no change of the campaign.
    EXPECT_EQ(preparePlayerCopy(shipped, copy).message, "");
    auto names = namesIn(parent);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".campaign-lock", ".campaign-new-abc123", "campaign"}));
    EXPECT_EQ(contentOf(parent / ".campaign-new-abc123" / "LEV.INI"), "mine");
    names = namesIn(copy);
    std::sort(names.begin(), names.end());
    // Sorting is by byte value, so dots come before letters and capitals before small letters. The
    // expected list has to be written in that order, and the record's place in it depends on what
    // kCopyRecordName holds.
    EXPECT_EQ(names, (std::vector<std::string>{".LEVEL01.LEV.Ab12Cd.txt", ".LEVEL01.LEV.old", ".NOTES.TXT.Ab12Cd",
                                               kCopyRecordName, "LEV.INI", "LEVEL01.LEV", "OBJ.SPR"}));

    // The same after a copy made elsewhere was removed: the first start makes it again.
    fs::remove_all(copy);
    // The copy is gone this time, so the leftover staging folder is met by the path that makes a
    // first copy, not by the one that finds a finished copy.
    fs::create_directories(killed);
    std::ofstream(killed / kStagingMarkName).flush();
    EXPECT_NE(preparePlayerCopy(shipped, copy).message.find("copied"), std::string::npos);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(parent / ".campaign-new-abc123" / "LEV.INI"));
}

// A kill at any step of a first copy or an update: the next start finishes
// the work (never "you changed your copy"), leaves nothing behind, and the
// start after it is quiet.
TEST_F(PlayerCopy, AKillAtAnyStepIsMadeGoodAtTheNextStart) {
    // The same kill test runs over two kinds of work: making the copy from nothing, and updating
    // an existing one with two changed files and one new file.
    struct Case {
        const char* what;
        bool update;
    };
    for (const Case& one : {Case{"first copy", false}, Case{"update", true}}) {
        // Every step, found by a run that is not stopped.
        const auto prepare = [&] {
            // Every run starts from the same state, so the list of steps noted once stays valid
            // for all the stopped runs.
            fs::remove_all(scratch.path());
            SetUp();
            if (one.update) {
                preparePlayerCopy(shipped, copy);
                ship("LEV.INI", "LEVEL01.LEV\r\nLEVEL02.LEV\r\n");
                ship("LEVEL01.LEV", std::string(540, '\2'));
                ship("LEVEL02.LEV", std::string(540, '\3'));
            }
        };
        prepare();
        std::vector<std::string> steps;
        CopyOptions noting;
        // The hook is called with a step's name just before that step changes anything on disk.
        // Noting the names in a complete run gives every point where a kill can fall, with no list
        // to keep up by hand.
        noting.beforeChange = [&](const std::string& step) { steps.push_back(step); };
        preparePlayerCopy(shipped, copy, noting);
        // Keeps the loop below from passing with nothing tested if the hook stopped being called.
        ASSERT_GE(steps.size(), 4U) << one.what;
        for (std::size_t kill = 0; kill < steps.size(); ++kill) {
            SCOPED_TRACE(std::string(one.what) + ", killed before " + steps[kill]);
            prepare();
            std::size_t step = 0;
            CopyOptions killing;
            killing.beforeChange = [&](const std::string&) {
                // Steps before number kill are done and the throw comes before that step itself.
                // With kill = 2, steps 0 and 1 have run and step 2 has not; with kill = 0 nothing
                // has changed yet.
                if (step++ == kill) {
                    throw std::runtime_error("killed");
                }
            };
            // The exception has to come out of preparePlayerCopy. If it were caught and turned
            // into a message, the cleanup after an ordinary failure would run and this would no
            // longer stand for a kill.
            EXPECT_THROW(preparePlayerCopy(shipped, copy, killing), std::runtime_error);
            // Run without the hook, like an ordinary start that finds whatever the stopped one
            // left.
            const auto next = preparePlayerCopy(shipped, copy);
            EXPECT_EQ(next.folder, copy);
            // Said, unless the kill came when only the mark was left to remove.
            if (steps[kill] != "mark") {
                EXPECT_NE(next.message.find(one.update ? "updated" : "copied"), std::string::npos) << next.message;
            }
            EXPECT_EQ(copiedFiles(), testing::folderContents(shipped));
            auto names = namesIn(copy.parent_path());
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{".campaign-lock", "campaign"}));
            // A third start shows that the repair also left a matching record; otherwise this one
            // would update again or report a change.
            EXPECT_EQ(preparePlayerCopy(shipped, copy).message, "");
        }
    }
}

#ifndef _WIN32
TEST_F(PlayerCopy, TheCopyIsThePlayersToReadLikeAnyFolder) {
    // A mask of 077 takes all rights from group and others, so rights left to the mask would come
    // out as owner only. The mask belongs to the whole process, so the old one is put back before
    // anything is checked.
    const mode_t mask = ::umask(077);
    preparePlayerCopy(shipped, copy);
    ::umask(mask);
    // Masking with perms::all keeps the nine read, write and execute bits and drops set-id and
    // sticky bits, which a parent folder may pass on. The wanted value is 0755.
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_all | fs::perms::group_read |
                                                                   fs::perms::group_exec | fs::perms::others_read |
                                                                   fs::perms::others_exec);
}
#endif

TEST_F(PlayerCopy, AFileOfThePlayersThatTheCampaignNowShipsStaysTheirsOnceDecided) {
    preparePlayerCopy(shipped, copy);
    // The player's file comes first and the campaign starts shipping the same name afterwards, so
    // the copy's record does not know LEVEL02.LEV yet.
    std::ofstream(copy / "LEVEL02.LEV", std::ios::binary) << "mine";
    ship("LEVEL02.LEV", std::string(540, '\3'));
    const auto first = preparePlayerCopy(shipped, copy);
    EXPECT_EQ(first.folder, copy);
    EXPECT_NE(first.message.find("your own LEVEL02.LEV stays"), std::string::npos) << first.message;
    EXPECT_EQ(contentOf(copy / "LEVEL02.LEV"), "mine");

    // Decided once: later starts say nothing and write nothing.
    const auto recorded = fs::last_write_time(copy / kCopyRecordName);
    const auto names = namesIn(copy);
    EXPECT_EQ(preparePlayerCopy(shipped, copy).message, "");
    EXPECT_EQ(fs::last_write_time(copy / kCopyRecordName), recorded);
    EXPECT_EQ(namesIn(copy), names);

    // Its changes are the player's business, and later updates pass it by.
    std::ofstream(copy / "LEVEL02.LEV", std::ios::binary) << "mine, again";
    // An update is really pending now, so LEVEL02.LEV is passed by while another file is being
    // replaced, and its fresh edit does not count as a change that holds the update back.
    ship("LEVEL01.LEV", std::string(540, '\2'));
    const auto update = preparePlayerCopy(shipped, copy);
    EXPECT_NE(update.message.find("updated"), std::string::npos) << update.message;
    EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, '\2'));
    EXPECT_EQ(contentOf(copy / "LEVEL02.LEV"), "mine, again");
}

TEST_F(PlayerCopy, AnotherGameHoldingTheLockIsWaitedForOnlySoLong) {
    fs::create_directories(copy.parent_path());
    // Stands for the other game. It is held until the end of the test, so every start below that
    // wants this folder's lock has to give up waiting.
    const FolderLock stopped(copy.parent_path() / ".campaign-lock", 0, {});
    ASSERT_TRUE(stopped.held()) << stopped.reason();
    std::vector<std::string> said;
    CopyOptions patient;
    // Short enough for a quick test, yet not zero, so the start really waits and has reason to
    // speak.
    patient.lockPatience_ms = 200;
    patient.say = [&](const std::string& words) { said.push_back(words); };

    // No copy yet: nothing to play.
    const auto none = preparePlayerCopy(shipped, copy, patient);
    // An empty folder path tells the caller that there is no campaign to play; the message carries
    // the reason.
    EXPECT_TRUE(none.folder.empty());
    EXPECT_NE(none.message.find("try again once it is done"), std::string::npos) << none.message;
    // Said once for the whole wait, not again at each try for the lock.
    ASSERT_EQ(said.size(), 1U);
    EXPECT_NE(said[0].find("another game is making or updating the campaign's copy"), std::string::npos) << said[0];
    EXPECT_FALSE(fs::exists(copy));

    // A copy with an update waiting: played as it is, and said so.
    {
        const FolderLock mine(copy.parent_path() / ".campaign-lock", 0, {});
        // Confirms that the lock also shuts out a second holder within one process. Without that,
        // the starts in this test would get it and nothing would be waited for.
        EXPECT_FALSE(mine.held());
        EXPECT_TRUE(mine.busy());
    }
    testing::GameFolder elsewhere;
    // Made under another parent folder, whose lock is free, then moved into place with its record.
    // A rename cannot cross file systems, so both scratch folders have to be on the same one.
    preparePlayerCopy(shipped, elsewhere.path() / "campaign");
    fs::rename(elsewhere.path() / "campaign", copy);
    ship("LEVEL01.LEV", std::string(540, '\2'));
    // Emptied so that the count below covers this start alone.
    said.clear();
    const auto waited = preparePlayerCopy(shipped, copy, patient);
    EXPECT_EQ(waited.folder, copy);
    EXPECT_NE(waited.message.find("was not updated (another game has held"), std::string::npos) << waited.message;
    EXPECT_EQ(said.size(), 1U);
    EXPECT_EQ(contentOf(copy / "LEVEL01.LEV"), std::string(540, '\0'));

    // A copy that needs nothing written does not wait at all.
    ship("LEVEL01.LEV", std::string(540, '\0'));
    said.clear();
    // The shipped level is back to its first content, so the copy counts as current by what the
    // files hold, not by their times. That is found out without the lock, which is still held
    // elsewhere.
    EXPECT_EQ(preparePlayerCopy(shipped, copy, patient).message, "");
    EXPECT_TRUE(said.empty());
}

#ifndef _WIN32
// A complete copy plays whatever stops its update: a read-only data folder
// or copy, or a full disk; each start says why it was not updated.
TEST_F(PlayerCopy, ACopyThatCannotBeUpdatedIsPlayedAsItIs) {
    // What is read-only differs: with the data folder it is the place of the lock file and
    // everything below it, otherwise the copy's folder alone.
    struct Case {
        const char* what;
        bool dataFolderReadOnly;
        bool updateWaiting;
        const char* said;  // "" for a quiet start
    };
    const Case cases[] = {
        {"read-only data folder, nothing new", true, false, ""},
        {"read-only data folder, an update waiting", true, true, "read-only file system"},
        {"read-only copy, an update waiting", false, true, "read-only file system"},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        fs::remove_all(scratch.path());
        SetUp();
        preparePlayerCopy(shipped, copy);
        // Includes the record, so the check at the end also catches a record rewritten for an
        // update that did not happen.
        const auto before = testing::folderContents(copy);
        if (one.updateWaiting) {
            ship("LEVEL01.LEV", std::string(540, '\2'));
        }
        // Set up after the copy is made and the new level shipped, since the first of these needs
        // to write there.
        const testing::ReadOnlyFolder read_only(one.dataFolderReadOnly ? copy.parent_path() : copy);
        if (!read_only.mounted()) {
            // Skipping returns from the test function, so the remaining cases are skipped as well;
            // what prevents one such mount is likely to prevent the next.
            GTEST_SKIP() << read_only.why();
        }
        const auto made = preparePlayerCopy(shipped, copy);
        EXPECT_EQ(made.folder, copy);
        if (*one.said == '\0') {
            EXPECT_EQ(made.message, "");
        } else {
            EXPECT_NE(made.message.find("was not updated"), std::string::npos) << made.message;
            EXPECT_NE(made.message.find(one.said), std::string::npos) << made.message;
            EXPECT_NE(made.message.find("playing it as it is"), std::string::npos) << made.message;
        }
        EXPECT_EQ(testing::folderContents(copy), before);
    }
}

TEST_F(PlayerCopy, AFullDiskKeepsTheCopyAsItWasAndSaysSo) {
    // The sizes make the point: the first campaign is 13 + 540 + 400 = 953 bytes and fits on 64
    // KiB, while the 100 KiB level added later cannot fit.
    const testing::SmallDisk disk(scratch.path() / "disk", 64 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    const fs::path on_disk = disk.path() / "quendrafel" / "campaign";
    preparePlayerCopy(shipped, on_disk);
    const auto before = testing::folderContents(on_disk);
    ship("LEV.INI", "LEVEL01.LEV\r\nLEVEL02.LEV\r\n");
    ship("LEVEL02.LEV", std::string(100 * 1024, '\1'));
    // The second start meets what the first failure left. It has to fail for the same reason and
    // must not take the copy for one the player changed.
    for (int start = 0; start < 2; ++start) {
        const auto made = preparePlayerCopy(shipped, on_disk);
        EXPECT_EQ(made.folder, on_disk);
        EXPECT_NE(made.message.find("was not updated"), std::string::npos) << made.message;
        EXPECT_NE(made.message.find("no space left on device"), std::string::npos) << made.message;
        // Nothing of the update is in the copy, not even its staged files.
        EXPECT_EQ(testing::folderContents(on_disk), before);
    }
}
#endif

#ifndef _WIN32
TEST_F(PlayerCopy, AFullDiskIsNamedAsTheReason) {
    const testing::SmallDisk disk(scratch.path() / "disk", 64 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    // Shipped before there is any copy, so here it is the first copy that runs out of space, and
    // there is no older one to fall back on.
    ship("LEVEL02.LEV", std::string(100 * 1024, '\1'));
    const fs::path on_disk = disk.path() / "quendrafel" / "campaign";
    const auto made = preparePlayerCopy(shipped, on_disk);
    EXPECT_TRUE(made.folder.empty());
    EXPECT_NE(made.message.find("LEVEL02.LEV: no space left on device"), std::string::npos) << made.message;
    // Half a campaign under the final name would look like a finished folder to the next start, so
    // nothing may be there.
    EXPECT_FALSE(fs::exists(on_disk));
}
#endif

TEST_F(PlayerCopy, Failures) {
    // A file where the copy's folder would go.
    fs::create_directories(copy.parent_path());
    std::ofstream(copy) << "x";
    EXPECT_TRUE(preparePlayerCopy(shipped, copy).folder.empty());
    // Cleared away so that the next failure comes from the missing shipped folder and not from
    // this file.
    fs::remove(copy);

    // Nothing shipped.
    const auto nothing = preparePlayerCopy(scratch.path() / "missing", copy);
    EXPECT_TRUE(nothing.folder.empty());
    EXPECT_NE(nothing.message.find("missing"), std::string::npos) << nothing.message;
    // A failed start must not leave an empty folder, which later starts could take for one the
    // player made.
    EXPECT_FALSE(fs::exists(copy));
}

// The arguments are the values of XDG_DATA_HOME and HOME, with null for a variable that is not
// set. These folders need not exist: the result is a path worked out from the texts.
TEST(CampaignPlaces, PlayerFolderFromTheEnvironment) {
    EXPECT_EQ(playerCampaignFolder("/data", "/home/p"), fs::path("/data/quendrafel/campaign"));
    EXPECT_EQ(playerCampaignFolder(nullptr, "/home/p"), fs::path("/home/p/.local/share/quendrafel/campaign"));
    // A relative XDG_DATA_HOME is to be ignored.
    EXPECT_EQ(playerCampaignFolder("data", "/home/p"), fs::path("/home/p/.local/share/quendrafel/campaign"));
    // An empty value counts as not set, so the home folder is used.
    EXPECT_EQ(playerCampaignFolder("", "/home/p"), fs::path("/home/p/.local/share/quendrafel/campaign"));
    EXPECT_EQ(playerCampaignFolder(nullptr, nullptr), fs::path());
    // A relative home would make the place depend on the working folder, so it yields an empty
    // path, the same as no home at all.
    EXPECT_EQ(playerCampaignFolder(nullptr, "relative"), fs::path());
}

TEST(CampaignPlaces, ShippedCampaignInstalledOrInABuildFolder) {
    testing::GameFolder scratch;
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    // The folder exists but holds no campaign, so the result is an empty optional, not a path to
    // try.
    EXPECT_FALSE(findShippedCampaign(bin));

    fs::create_directories(bin / "game-data");
    // NOLINTNEXTLINE(bugprone-unused-raii): an empty file, made and closed at once
    std::ofstream(bin / "game-data" / "LEV.INI");
    // An empty LEV.INI is enough: the search goes by the file's presence and does not read it.
    EXPECT_EQ(findShippedCampaign(bin), bin / "game-data");

    // Beside bin, not inside it: the installed campaign is looked for relative to the program's
    // own folder, so an installation can lie under any prefix.
    const fs::path installed = scratch.path() / "share" / "quendrafel" / "campaign";
    fs::create_directories(installed);
    std::ofstream(installed / "LEV.INI");  // NOLINT(bugprone-unused-raii): an empty file, made and closed at once
    // Both campaigns exist at this point, so this also fixes the order: the installed one wins
    // over game-data.
    EXPECT_EQ(findShippedCampaign(bin), installed);
    // With no program folder to start from nothing is found, although both campaigns are still on
    // disk.
    EXPECT_FALSE(findShippedCampaign(fs::path()));
}

}  // namespace
}  // namespace quendrafel::launch
