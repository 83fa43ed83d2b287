// The corpus of recorded games: each must replay on the campaign as it was
// recorded, to the same levels, numbers, ending and last picture. A demo
// that stops replaying is a change of the game's behaviour: explain it
// rather than record the demo again.
//
// corpus/ holds each demo with its result, as `quendrafel-maker replay DEMO
// --folder tests/demos/game` printed it when the demo was made; game/ is the
// campaign as it was built then. campaign-tours.qdm is what `check --plan
// --demo` wrote for game/LEV.INI; the two-player games were played by the
// scripts of corpus_recorder.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flow/flow.hpp"
#include "flow/rule_options.hpp"
#include "hosts/demo_host.hpp"
#include "hosts/headless_host.hpp"
#include "play/play.hpp"
#include "services/current_host.hpp"
#include "storage/demo_file.hpp"
#include "tests/support/game_folder.hpp"
#include "tools/maker/level_check.hpp"
#include "tools/maker/replay.hpp"

namespace quendrafel::testing {
namespace {

namespace fs = std::filesystem;

// A whole game played on `player`, recorded with the rules in force.
Demo recordGame(HeadlessHost& player) {
    RecordingHost recorder(player);
    useHost(recorder);
    try {
        runGame();
    } catch (const ProgramEnd& end) {
        Demo demo = recorder.demo(end);
        demo.options = ruleOptionsInForce();
        return demo;
    }
    ADD_FAILURE() << "the game did not end";
    return {};
}

const fs::path kCorpus = QUENDRAFEL_DEMO_CORPUS;
const fs::path kGame = kCorpus.parent_path() / "game";

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> corpus() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        if (entry.path().extension() == ".qdm") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DemoCorpus, HoldsTheToursAndTheTwoPlayerGames) {
    EXPECT_EQ(corpus(), (std::vector<std::string>{"both-players-at-once", "campaign-tours", "extra-life", "held-keys",
                                                  "pause-then-defeat", "two-players-escape"}));
}

class CorpusDemo : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusDemo, ReplaysAsRecorded) {
    const DemoParse parsed = readDemoFile((kCorpus / (GetParam() + ".qdm")).string());
    ASSERT_TRUE(parsed.demo) << parsed.line << ": " << parsed.error;
    const auto before = folderContents(kGame);
    const maker::ReplayResult result = maker::replayDemo(*parsed.demo, kGame, false);
    EXPECT_EQ(result.refusal, "");
    EXPECT_TRUE(result.asRecorded) << result.verdict;
    EXPECT_EQ(maker::formatReplay(result), contentOf(kCorpus / (GetParam() + ".result")));
    EXPECT_EQ(folderContents(kGame), before);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusDemo, ::testing::ValuesIn(corpus()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (const char c : info.param) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

TEST(DemoCorpus, EachTwoPlayerGameShowsWhatItIsFor) {
    // What each game was recorded to show, read from its recorded result.
    const std::string escape = contentOf(kCorpus / "two-players-escape.result");
    EXPECT_NE(escape.find("end: escape"), std::string::npos);
    EXPECT_NE(escape.find("level 2 \"LEVEL02.LEV\", where the game ended"), std::string::npos);
    const std::string defeat = contentOf(kCorpus / "pause-then-defeat.result");
    EXPECT_NE(defeat.find("end: defeat"), std::string::npos);
    EXPECT_NE(contentOf(kCorpus / "pause-then-defeat.qdm").find(" p\n"), std::string::npos);
    const std::string life = contentOf(kCorpus / "extra-life.result");
    EXPECT_NE(life.find("points 2 and 25, lives 3 and 4"), std::string::npos);
    EXPECT_NE(contentOf(kCorpus / "both-players-at-once.qdm").find("\noption both-players\n"), std::string::npos);
    // Right held repeats until player 2's "x", which ends its repeat.
    const std::string held = contentOf(kCorpus / "held-keys.qdm");
    const auto tap = held.find(" x\n");
    ASSERT_NE(tap, std::string::npos);
    std::size_t repeats = 0;
    for (auto at = held.find(" right"); at < tap; at = held.find(" right", at + 1)) {
        ++repeats;
    }
    EXPECT_GE(repeats, 10U);
    EXPECT_EQ(held.find(" right", tap), std::string::npos);
    const std::string tours = contentOf(kCorpus / "campaign-tours.result");
    EXPECT_NE(tours.find("level 14 \"LEVEL14.LEV\": "), std::string::npos);
    EXPECT_NE(tours.find("end: victory"), std::string::npos);
}

TEST(DemoCorpus, AChangedGameFileOrAnUnknownOptionIsRefused) {
    GameFolder folder;
    for (const auto& entry : fs::directory_iterator(kGame)) {
        fs::copy_file(entry.path(), folder.path() / entry.path().filename());
    }
    // A stone in player 2's way up column 28, in row 8.
    std::string level = folder.read("LEVEL03.LEV");
    level[(28 - 1) * 18 + (8 - 1)] = static_cast<char>(1);
    folder.write("LEVEL03.LEV", level);
    const DemoParse parsed = readDemoFile((kCorpus / "extra-life.qdm").string());
    ASSERT_TRUE(parsed.demo);
    const maker::ReplayResult refused = maker::replayDemo(*parsed.demo, folder.path(), false);
    EXPECT_NE(refused.refusal.find("\"LEVEL03.LEV\""), std::string::npos) << refused.refusal;
    EXPECT_TRUE(refused.levels.empty());

    Demo other_rules = *parsed.demo;
    other_rules.options = {"no-such-option"};
    EXPECT_EQ(maker::replayDemo(other_rules, kGame, true).refusal,
              "the demo was played with the option no-such-option, which this game does not know");

    const maker::ReplayResult forced = maker::replayDemo(*parsed.demo, folder.path(), true);
    EXPECT_EQ(forced.refusal, "");
    EXPECT_FALSE(forced.asRecorded);
    EXPECT_NE(forced.verdict.find("diverged"), std::string::npos) << forced.verdict;
}

TEST(DemoCorpus, AGameThatEndsInTheListsLastLevelKeepsThatLevelsLine) {
    GameFolder folder;
    writeTestSprites(folder);
    folder.write("A.LEV", levelBytes({{{15, 9}, 5}, {{3, 3}, 2}}));
    folder.writeLevelList({"A.LEV"});
    HeadlessHost player;
    player.pressAtTick(1, characterKey('\r'));
    player.pressAtTick(20, kEscapeKey);
    const Demo demo = recordGame(player);
    ASSERT_EQ(demo.end.reason, EndReason::Escape);
    const maker::ReplayResult result = maker::replayDemo(demo, folder.path(), false);
    EXPECT_TRUE(result.asRecorded) << result.verdict;
    ASSERT_EQ(result.levels.size(), 1U);
    EXPECT_TRUE(result.levels[0].gameEndedHere);
    EXPECT_NE(maker::formatReplay(result).find("level 1 \"A.LEV\", where the game ended: "), std::string::npos)
        << maker::formatReplay(result);

    // Cut short, the demo ends before the game does: a diverged game has no
    // end of its own to tell.
    Demo cut = demo;
    cut.end.reads = demo.end.reads - 1;
    const std::string told = maker::formatReplay(maker::replayDemo(cut, folder.path(), false));
    EXPECT_NE(told.find("replay: diverged at read " + std::to_string(demo.end.reads)), std::string::npos) << told;
    EXPECT_EQ(told.find("end: "), std::string::npos) << told;
}

TEST(DemoCorpus, ADemoPlayedWithBothPlayersAtOnceReplaysByThatRule) {
    GameFolder folder;
    writeTestSprites(folder);
    folder.write("A.LEV", levelBytes({{{15, 9}, 5}, {{12, 9}, 2}, {{17, 9}, 2}}));
    folder.writeLevelList({"A.LEV"});
    HeadlessHost players;
    players.pressAtTick(1, characterKey('\r'));
    // Both players at once, in every frame's delay: each steers.
    players.pressAtTick(3, scanKey(kScanLeft));
    players.pressAtTick(3, characterKey('c'));
    players.pressAtTick(200, characterKey('\r'));
    players.pressAtTick(201, characterKey('\r'));
    bothPlayersAtOnce = true;
    const Demo demo = recordGame(players);
    bothPlayersAtOnce = false;
    ASSERT_EQ(demo.options, (std::vector<std::string>{"both-players"}));
    ASSERT_EQ(demo.end.reason, EndReason::Victory);  // each took one flag

    const maker::ReplayResult replayed = maker::replayDemo(demo, folder.path(), false);
    EXPECT_TRUE(replayed.asRecorded) << replayed.verdict;
    EXPECT_FALSE(bothPlayersAtOnce);  // the replay leaves the rules as it found them
    Demo one_key_a_frame = demo;
    one_key_a_frame.options.clear();
    EXPECT_FALSE(maker::replayDemo(one_key_a_frame, folder.path(), false).asRecorded);
}

TEST(DemoCorpus, CheckWritesTheToursOfAListAsADemoThatReplays) {
    GameFolder folder;
    writeTestSprites(folder);
    // A flag three cells left of the start, and a level without flags.
    folder.write("A.LEV", levelBytes({{{15, 9}, 5}, {{12, 9}, 2}}));
    folder.write("B.LEV", levelBytes({{{4, 4}, 5}}));
    folder.writeLevelList({"A.LEV", "b.lev"});
    const auto list = maker::checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(list);
    std::string problem;
    const auto demo = maker::recordTours(folder.path() / "LEV.INI", *list, problem);
    ASSERT_TRUE(demo) << problem;
    EXPECT_EQ(demo->end.reason, EndReason::Victory);
    const maker::ReplayResult result = maker::replayDemo(*demo, folder.path(), false);
    EXPECT_TRUE(result.asRecorded) << result.verdict;
    ASSERT_EQ(result.levels.size(), 2U);
    EXPECT_EQ(result.levels[0].countdown, 3000 - list->entries[0].report.tour->frames);

    // A list the game would not read, and a folder that lacks a file.
    EXPECT_FALSE(maker::recordTours(folder.path() / "OTHER.INI", *list, problem));
    EXPECT_NE(problem.find("LEV.INI"), std::string::npos) << problem;
    // A level the game never reaches may be missing: the game stops at the
    // bad name before it.
    folder.writeLevelList({"A.LEV", "B*D.LEV", "GONE.LEV"});
    const auto stopping = maker::checkLevelList(folder.path() / "LEV.INI");
    ASSERT_TRUE(stopping);
    const auto stopped = maker::recordTours(folder.path() / "LEV.INI", *stopping, problem);
    ASSERT_TRUE(stopped) << problem;
    EXPECT_EQ(stopped->end.reason, EndReason::Error);
    EXPECT_EQ(stopped->end.errorCode, 64);
    folder.writeLevelList({"A.LEV", "b.lev"});

    fs::remove(folder.path() / "Point.spr");
    EXPECT_FALSE(maker::recordTours(folder.path() / "LEV.INI", *list, problem));
    EXPECT_NE(problem.find("\"Point.spr\" is not in"), std::string::npos) << problem;
    EXPECT_FALSE(folder.exists("POINT.SPR"));
}

}  // namespace
}  // namespace quendrafel::testing
