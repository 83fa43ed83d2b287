// The demo options of the game's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/options.hpp"

namespace quendrafel::launch {
namespace {

// Three command lines that parse without an error. Between them an option's value comes both ways,
// as the next argument and after '=', a bare argument becomes the folder, and --force goes with
// --record as well as with --replay.
TEST(DemoOptions, RecordReplayFastAndForce) {
    const std::vector<std::string_view> record{"levels", "--record", "race.qdm", "--force"};
    const auto recorded = parseCommandLine(record);
    EXPECT_EQ(recorded.error, "");
    EXPECT_EQ(recorded.options.folder, "levels");
    EXPECT_EQ(recorded.options.record, "race.qdm");
    EXPECT_TRUE(recorded.options.force);

    // --campaign combines with a replay, whereas --both-players is refused beside one in the test
    // below.
    const std::vector<std::string_view> replay{"--replay=race.qdm", "--fast", "--campaign"};
    const auto replayed = parseCommandLine(replay);
    EXPECT_EQ(replayed.error, "");
    EXPECT_EQ(replayed.options.replay, "race.qdm");
    EXPECT_TRUE(replayed.options.fast);
    EXPECT_TRUE(replayed.options.campaign);

    const std::vector<std::string_view> forced{"--replay", "race.qdm", "--force"};
    const auto forced_replay = parseCommandLine(forced);
    EXPECT_EQ(forced_replay.error, "");
    EXPECT_EQ(forced_replay.options.replay, "race.qdm");
    EXPECT_TRUE(forced_replay.options.force);
    EXPECT_NE(helpText().find("--replay FILE"), std::string::npos);
}

// The whole message is compared, so rewording an error in the parser means changing its row here.
// --fast is refused alone and also beside --record.
TEST(DemoOptions, LinesThatCannotBeFollowed) {
    struct Case {
        std::vector<std::string_view> args;
        std::string error;
    };
    const std::vector<Case> cases{
        {{"--record", "a.qdm", "--replay", "b.qdm"}, "--record or --replay, not both"},
        {{"--fast"}, "--fast is for --replay"},
        {{"--record", "a.qdm", "--fast"}, "--fast is for --replay"},
        {{"--force"}, "--force is for --record or --replay"},
        {{"--record"}, "the option '--record' needs a FILE"},
        {{"--replay="}, "the demo file's name is empty"},
        {{"--replay", "a.qdm", "--both-players"},
         "a replay plays by its demo's rules: --both-players is for playing and --record"},
    };
    // A mismatch prints only the number of arguments, 4 for the first row; rows of equal length
    // are told apart by the expected message.
    for (const Case& bad : cases) {
        EXPECT_EQ(parseCommandLine(bad.args).error, bad.error) << bad.args.size();
    }
}

}  // namespace
}  // namespace quendrafel::launch
