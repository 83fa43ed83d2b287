// Recording games on the headless host and replaying their demos: every way
// a game ends comes back the same, to the read and to the last picture.
#include "hosts/demo_host.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "flow/flow.hpp"
#include "hosts/headless_host.hpp"
#include "services/current_host.hpp"
#include "services/files.hpp"
#include "state/game_state.hpp"
#include "storage/demo_file.hpp"
#include "tests/support/game_folder.hpp"
#include "tools/maker/replay.hpp"

namespace quendrafel::testing {
namespace {

struct Played {
    ProgramEnd end;
    std::array<std::uint8_t, kScreenBytes> picture{};
    GameState state;
};

// Runs the whole game on `host` until it ends.
ProgramEnd playToTheEnd(Host& host) {
    useHost(host);
    try {
        runGame();
    } catch (const ProgramEnd& end) {
        return end;
    }
}

// Types every character of `text` at `tick`, in order.
void typeAtTick(HeadlessHost& host, std::uint64_t tick, const std::string& text) {
    for (const char c : text) {
        host.pressAtTick(tick, characterKey(c));
    }
}

struct Recording {
    Played played;
    Demo demo;
};

Recording record(const std::function<void(HeadlessHost&)>& script) {
    HeadlessHost player;
    player.keepPictures(true);
    script(player);
    RecordingHost recorder(player);
    Recording recording;
    recording.played.end = playToTheEnd(recorder);
    recording.played.picture = player.lastPicture();
    recording.played.state = gameState;
    recording.demo = recorder.demo(recording.played.end);
    return recording;
}

// The demo after a trip through its text, as a file would carry it.
Demo throughText(const Demo& demo) {
    const DemoParse parsed = parseDemo(writeDemo(demo));
    if (!parsed.demo) {
        ADD_FAILURE() << parsed.line << ": " << parsed.error;
        return demo;
    }
    return *parsed.demo;
}

// Start in column 15, row 9; the flag left of it, a pad right of it, a column
// of three stones below it, and a point above.
std::string playLevel() {
    return levelBytes(
        {{{15, 9}, 5}, {{14, 9}, 2}, {{16, 9}, 4}, {{15, 10}, 1}, {{15, 11}, 1}, {{15, 12}, 1}, {{15, 8}, 3}});
}

class DemoGames : public ::testing::Test {
protected:
    void SetUp() override {
        writeTestSprites(folder);
        folder.write("PLAY.LEV", playLevel());
        folder.write("NOSTART.LEV", levelBytes({{{3, 3}, 2}}));
        folder.writeLevelList({"play.lev"});
    }

    GameFolder folder;
};

struct Game {
    const char* what;
    EndReason reason;
    std::function<void(GameFolder&, HeadlessHost&)> script;
};

std::vector<Game> games() {
    return {
        {"victory after a left and a flag far away", EndReason::Victory,
         [](GameFolder& folder, HeadlessHost& host) {
             // The same level twice.
             folder.writeLevelList({"PLAY.LEV", "play.lev"});
             typeAtTick(host, 1, "\r");
             host.pressAtTick(5, scanKey(kScanLeft));
             typeAtTick(host, 9, " ");
             host.pressAtTick(14, scanKey(kScanLeft));
             typeAtTick(host, 40, "\r\r\r");
         }},
        {"defeat on three stones, two players steering", EndReason::Defeat,
         [](GameFolder&, HeadlessHost& host) {
             typeAtTick(host, 1, "\r");
             typeAtTick(host, 3, "s");  // player 2 up onto the point
             for (const std::uint64_t tick : {40, 80, 120}) {
                 host.pressAtTick(tick, scanKey(kScanDown));
             }
             typeAtTick(host, 300, "c\r");
         }},
        {"defeat by the countdown, after a pause", EndReason::Defeat,
         [](GameFolder& folder, HeadlessHost& host) {
             folder.write("PLAY.LEV", levelBytes({{{15, 9}, 5}, {{3, 3}, 2}}));
             typeAtTick(host, 1, "\r");
             typeAtTick(host, 10, "p");
             typeAtTick(host, 500, "x");  // ends the pause, then thrown away
             typeAtTick(host, 9000, "\r");
         }},
        {"Escape", EndReason::Escape,
         [](GameFolder&, HeadlessHost& host) {
             typeAtTick(host, 1, "\r");
             typeAtTick(host, 4, "c");
             typeAtTick(host, 8, "zy");  // the second is thrown away by the next frame
             host.pressAtTick(12, kEscapeKey);
         }},
        {"70 keys at once, beyond the queue's 64", EndReason::Escape,
         [](GameFolder&, HeadlessHost& host) {
             typeAtTick(host, 1, "\r");
             typeAtTick(host, 3, std::string(69, 'q') + "\x1b");
             host.pressAtTick(300, kEscapeKey);
         }},
        {"the window closed at the intermission", EndReason::Closed,
         [](GameFolder&, HeadlessHost& host) { host.closeWindowAtTick(7); }},
        {"the window closed in a frame's delay", EndReason::Closed,
         [](GameFolder&, HeadlessHost& host) {
             typeAtTick(host, 1, "\r");
             host.pressAtTick(3, scanKey(kScanRight));
             host.closeWindowAtTick(31);
         }},
        {"error 5: a first level without start, sprites missing", EndReason::Error,
         [](GameFolder& folder, HeadlessHost& host) {
             folder.writeLevelList({"NOSTART.LEV"});
             std::filesystem::remove(folder.path() / "Land.spr");
             typeAtTick(host, 1, "\r");
         }},
    };
}

TEST_F(DemoGames, EveryEndingReplaysToTheSameReadStateAndPicture) {
    for (const Game& game : games()) {
        SCOPED_TRACE(game.what);
        SetUp();
        const Recording recording = record([&](HeadlessHost& host) { game.script(folder, host); });
        ASSERT_EQ(recording.played.end.reason, game.reason) << recording.played.end.report;
        EXPECT_EQ(recording.demo.end.reason, game.reason);

        const Demo demo = throughText(recording.demo);
        EXPECT_EQ(demoFilesMismatch(demo, "."), "");
        HeadlessHost screenless;
        screenless.keepPictures(true);
        ReplayHost replay(screenless, demo, ReplayHost::Pace::Fast);
        const ProgramEnd end = playToTheEnd(replay);
        EXPECT_TRUE(replay.endsAsRecorded(end)) << replayVerdict(demo, end, replay);
        EXPECT_EQ(replayVerdict(demo, end, replay), "as recorded");
        EXPECT_EQ(end.report, recording.played.end.report);
        EXPECT_EQ(replay.keyReads(), demo.end.reads);
        EXPECT_TRUE(screenless.lastPicture() == recording.played.picture);
        EXPECT_EQ(gameState.points1, recording.played.state.points1);
        EXPECT_EQ(gameState.points2, recording.played.state.points2);
        EXPECT_EQ(gameState.lives1, recording.played.state.lives1);
        EXPECT_EQ(gameState.lives2, recording.played.state.lives2);
        EXPECT_EQ(gameState.countdown, recording.played.state.countdown);
        EXPECT_EQ(gameState.level, recording.played.state.level);
    }
}

// A game that dies without ending leaves the last checkpoint on the disk:
// each one must replay to its own end as a closed window.
TEST_F(DemoGames, EveryCheckpointReplaysAsAGameClosedThere) {
    for (const Game& game : games()) {
        SCOPED_TRACE(game.what);
        SetUp();
        HeadlessHost player;
        game.script(folder, player);
        RecordingHost recorder(player);
        std::vector<Demo> checkpoints;
        recorder.onCheckpoint = [&](const Demo& so_far) { checkpoints.push_back(so_far); };
        playToTheEnd(recorder);
        // At least the first intermission's key wait.
        EXPECT_FALSE(checkpoints.empty());
        for (std::size_t i = 0; i < checkpoints.size(); ++i) {
            SCOPED_TRACE("checkpoint " + std::to_string(i));
            const Demo demo = throughText(checkpoints[i]);
            EXPECT_EQ(demo.end.reason, EndReason::Closed);
            HeadlessHost screenless;
            ReplayHost replay(screenless, demo, ReplayHost::Pace::Fast);
            const ProgramEnd end = playToTheEnd(replay);
            EXPECT_EQ(replayVerdict(demo, end, replay), "as recorded");
        }
    }
}

// The checkpoints promised are there: at each level's start, in a pause,
// and in a long level at least every few seconds of play, but not at every
// frame; each replays as a game closed there.
TEST_F(DemoGames, CheckpointsComeAtEachLevelsStartInAPauseAndEveryFewSeconds) {
    folder.write("WAIT.LEV", levelBytes({{{15, 9}, 5}, {{3, 3}, 2}}));
    folder.writeLevelList({"PLAY.LEV", "WAIT.LEV"});
    HeadlessHost player;
    typeAtTick(player, 1, "\r");
    player.pressAtTick(5, scanKey(kScanLeft));
    typeAtTick(player, 9, " ");
    typeAtTick(player, 100, "p");
    typeAtTick(player, 300, "x");
    player.pressAtTick(1200, kEscapeKey);
    RecordingHost recorder(player);
    std::vector<Demo> checkpoints;
    recorder.onCheckpoint = [&](const Demo& so_far) { checkpoints.push_back(so_far); };
    const ProgramEnd played = playToTheEnd(recorder);
    ASSERT_EQ(played.reason, EndReason::Escape);
    const Demo whole = recorder.demo(played);
    std::uint64_t paused_at = 0;
    std::uint64_t resumed_at = 0;
    for (const DemoRead& read : whole.reads) {
        for (const KeyPress key : read.keys) {
            if (key.character == 'p') {
                paused_at = read.read;
            }
            if (key.character == 'x') {
                resumed_at = read.read;
            }
        }
    }
    ASSERT_LT(paused_at, resumed_at);

    std::set<int> level_starts;
    bool in_pause = false;
    std::vector<float> level2_countdowns;
    for (const Demo& checkpoint : checkpoints) {
        const Demo demo = throughText(checkpoint);
        HeadlessHost screenless;
        ReplayHost replay(screenless, demo, ReplayHost::Pace::Fast);
        const ProgramEnd end = playToTheEnd(replay);
        ASSERT_EQ(replayVerdict(demo, end, replay), "as recorded");
        if (gameState.countdown == 2999) {
            level_starts.insert(static_cast<int>(gameState.level));
        }
        in_pause = in_pause || (demo.end.reads > paused_at && demo.end.reads <= resumed_at && !demo.end.inWait);
        if (gameState.level == 2 && demo.end.inWait) {
            level2_countdowns.push_back(gameState.countdown);
        }
    }
    EXPECT_EQ(level_starts, (std::set<int>{1, 2}));
    EXPECT_TRUE(in_pause);
    // About 50 seconds of play in the second level: a checkpoint every 5 s.
    ASSERT_GE(level2_countdowns.size(), 9U);
    for (std::size_t i = 1; i < level2_countdowns.size(); ++i) {
        const float frames = level2_countdowns[i - 1] - level2_countdowns[i];
        EXPECT_LE(frames, 50) << "checkpoint " << i;
        EXPECT_GE(frames, 40) << "checkpoint " << i;
    }
}

// A craft parked on a pad keeps the countdown up: the game runs as long as
// the demo's end is away, and a long replay says where it is.
TEST_F(DemoGames, ALongReplayTellsItsProgress) {
    // Pads along the right and the bottom edge, where Right takes the craft.
    std::map<std::pair<int, int>, int> cells{{{15, 9}, 5}, {{1, 1}, 2}};
    for (int row = 1; row <= 18; ++row) {
        cells[{30, row}] = 4;
    }
    for (int column = 1; column <= 30; ++column) {
        cells[{column, 18}] = 4;
    }
    folder.write("PLAY.LEV", levelBytes(cells));
    Recording recording = record([](HeadlessHost& host) {
        typeAtTick(host, 1, "\r");
        host.pressAtTick(5, scanKey(kScanRight));
        host.pressAtTick(60, kEscapeKey);
    });
    Demo demo = recording.demo;
    demo.reads.pop_back();  // the Escape
    demo.end = DemoEnd{EndReason::Closed, 0, 4 * maker::kProgressReads, false, {}};
    std::vector<std::pair<int, std::uint64_t>> heard;
    const maker::ReplayResult result = maker::replayDemo(
        demo, folder.path(), false, {}, [&](int level, std::uint64_t read) { heard.emplace_back(level, read); });
    EXPECT_TRUE(result.asRecorded) << result.verdict;
    EXPECT_GT(result.frames, maker::kProgressReads);  // played all along, not in a wait
    ASSERT_EQ(heard.size(), 4U);
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i], std::make_pair(1, (i + 1) * maker::kProgressReads));
    }
}

TEST_F(DemoGames, TheDemoNamesEachFileReadOnceWithItsChecksum) {
    folder.writeLevelList({"play.lev", "PLAY.LEV", "play.lev"});
    std::filesystem::remove(folder.path() / "Stein.spr");
    const Recording recording = record([](HeadlessHost& host) {
        typeAtTick(host, 1, "\r");
        host.pressAtTick(5, scanKey(kScanLeft));
        typeAtTick(host, 40, "\r");
        host.pressAtTick(60, kEscapeKey);
    });
    ASSERT_EQ(recording.played.end.reason, EndReason::Escape);
    std::vector<std::string> names;
    for (const DemoFile& file : recording.demo.files) {
        names.push_back(file.name + (file.created ? " (new)" : ""));
        if (!file.created) {
            const FileLookup found = lookUpFile(file.name, ".");
            EXPECT_EQ(file.checksum, fnv1a64(folder.read(found.path.substr(2)))) << file.name;
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Obj.spr", "Stein.spr (new)", "Fahne.spr", "Point.spr", "Land.spr",
                                               "LEV.INI", "play.lev", "PLAY.LEV"}));
}

TEST_F(DemoGames, AChangedFolderIsNoticedAndAForcedReplayDivergesAtTheRecordedEnd) {
    const Recording recording = record([](HeadlessHost& host) {
        typeAtTick(host, 1, "\r");
        host.pressAtTick(5, scanKey(kScanLeft));
        typeAtTick(host, 40, "\r\r");
    });
    ASSERT_EQ(recording.played.end.reason, EndReason::Victory);
    // The flag moves away from the start: the same keys no longer win.
    folder.write("PLAY.LEV", levelBytes({{{15, 9}, 5}, {{3, 3}, 2}}));
    EXPECT_NE(demoFilesMismatch(recording.demo, ".").find("\"play.lev\" (./PLAY.LEV) differs"), std::string::npos);

    HeadlessHost screenless;
    ReplayHost replay(screenless, recording.demo, ReplayHost::Pace::Fast);
    try {
        playToTheEnd(replay);
        ADD_FAILURE() << "the changed game ended";
    } catch (const DemoDiverged& diverged) {
        EXPECT_EQ(diverged.read, recording.demo.end.reads + 1);
        EXPECT_GT(diverged.frame, 0U);
        EXPECT_NE(std::string(diverged.what()).find("where the recorded game ended (victory)"), std::string::npos)
            << diverged.what();
    }
}

// For a level without a flag, over after one frame: the intermission's key,
// then the win's and the victory screen's, `gap` reads into their waits.
Demo threeKeyWaits(std::uint64_t gap) {
    Demo demo;
    demo.reads = {
        {gap, {characterKey('\r')}}, {gap + 3 + gap, {characterKey('x')}}, {gap + 3 + 2 * gap, {characterKey('y')}}};
    demo.end = {EndReason::Victory, 0, gap + 3 + 2 * gap, false, {}};
    return demo;
}

TEST_F(DemoGames, KeysFarApartInWaitsReplayAtOnceAndAsCloseTogether) {
    folder.write("PLAY.LEV", levelBytes({{{15, 9}, 5}}));  // no flag: over after one frame
    const auto demo_with_gap = threeKeyWaits;
    std::vector<std::uint64_t> pictures;
    for (const std::uint64_t gap : {2ULL, 1000000000000ULL}) {
        SCOPED_TRACE(gap);
        const Demo demo = demo_with_gap(gap);
        HeadlessHost screenless;
        ReplayHost replay(screenless, demo, ReplayHost::Pace::Fast);
        const ProgramEnd end = playToTheEnd(replay);
        EXPECT_EQ(replayVerdict(demo, end, replay), "as recorded");
        EXPECT_EQ(replay.frames(), 1U);
        pictures.push_back(replay.pictureChecksum());
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

TEST_F(DemoGames, AtTheGamesPaceEveryKeyWaitIsShownForASecond) {
    folder.write("PLAY.LEV", levelBytes({{{15, 9}, 5}}));
    const Demo demo = threeKeyWaits(2);
    HeadlessHost screenless;  // its clock is virtual: waits cost no time
    screenless.closeWindowAtTick(1000000000);
    ReplayHost replay(screenless, demo, ReplayHost::Pace::Game);
    const ProgramEnd end = playToTheEnd(replay);
    EXPECT_EQ(replayVerdict(demo, end, replay), "as recorded");
    EXPECT_EQ(replay.frames(), 1U);
    // Three key waits of a second each, and one frame.
    EXPECT_GE(screenless.now_us(), 3000000U);
    EXPECT_LT(screenless.now_us(), 3500000U);
}

TEST_F(DemoGames, EscapeFromTheViewerStopsAReplayAndOtherKeysAreIgnored) {
    const Recording recording = record([](HeadlessHost& host) {
        typeAtTick(host, 1, "\r");
        host.pressAtTick(60, kEscapeKey);
    });
    HeadlessHost viewer;
    viewer.pressAtRead(3, scanKey(kScanUp));  // would steer player 1 if it got through
    viewer.pressAtRead(9, kEscapeKey);
    ReplayHost replay(viewer, recording.demo, ReplayHost::Pace::Fast);
    std::vector<float> heights;
    replay.onFrame = [&] { heights.push_back(craft1.y); };
    const ProgramEnd end = playToTheEnd(replay);
    EXPECT_EQ(end.reason, EndReason::Closed);
    EXPECT_TRUE(replay.viewerStopped());
    EXPECT_FALSE(replay.endsAsRecorded(end));
    EXPECT_EQ(replay.keyReads(), 9U);
    // Reads 1 and 2 at the intermission, two a frame: read 9 opens frame 4.
    EXPECT_EQ(heights, (std::vector<float>{180, 180, 180}));
    EXPECT_EQ(replayVerdict(recording.demo, end, replay), "stopped at read 9 (frame 3)");
}

}  // namespace
}  // namespace quendrafel::testing
