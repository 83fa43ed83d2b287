// Both players at once: with the option on, every key waiting at the
// keyboard step acts and none is thrown away; off, the frame takes its keys
// exactly as the original did.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "play/play.hpp"
#include "state/game_state.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"

namespace quendrafel::testing {
namespace {

const KeyPress kRight = scanKey(kScanRight);
const KeyPress kUp = scanKey(kScanUp);
const KeyPress kX = characterKey('x');

// What the frames show at the end: the velocities, the first frame in which
// each craft has moved (0: never), and how many frames were played.
struct Outcome {
    CraftShot velocity1;
    CraftShot velocity2;
    int moves1;
    int moves2;
    int frames;
};

struct TimingCase {
    const char* label;
    std::vector<PlannedKey> keys;
    Outcome off;
    Outcome on;
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.label; }

class BothPlayers : public ::testing::TestWithParam<TimingCase> {};

// The option is the game's global; every run leaves it off again.
class OptionFor {
public:
    explicit OptionFor(bool on) { bothPlayersAtOnce = on; }
    ~OptionFor() { bothPlayersAtOnce = false; }
    OptionFor(const OptionFor&) = delete;
    OptionFor& operator=(const OptionFor&) = delete;
};

// A level with room to steer: the start in the middle, the flag far off.
void writeOpenLevel(const GameFolder& folder) {
    writeTestSprites(folder);
    folder.writeLevelList({"OPEN.LEV"});
    folder.write("OPEN.LEV", levelBytes({{{15, 9}, 5}, {{30, 18}, 2}}));
}

void playAndCheck(const TimingCase& c, bool option) {
    SCOPED_TRACE(option ? "option on" : "option off");
    const Outcome& want = option ? c.on : c.off;
    const OptionFor with_option(option);
    GameFolder folder;
    writeOpenLevel(folder);
    HeadlessHost host;
    GameWatch watch(host);
    watch.onFrame = [&](const Shot& shot) {
        pressPlannedKeys(watch, c.keys, shot);
        if (shot.frameOfLevel == 6) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    const GameEnd end = playGame(host);

    EXPECT_EQ(end.exitStatus, 0);
    ASSERT_EQ(static_cast<int>(watch.frames.size()), want.frames);
    expectLastVelocitiesAndFirstMoves(watch.frames, want.velocity1, want.velocity2, want.moves1, want.moves2);
}

TEST_P(BothPlayers, KeysOfAFrameWithTheOptionOffAndOn) {
    playAndCheck(GetParam(), false);
    playAndCheck(GetParam(), true);
}

TEST(BothPlayers, TheKeyThatEndsAPauseDoesNothingElse) {
    const OptionFor with_option(true);
    GameFolder folder;
    writeOpenLevel(folder);
    HeadlessHost host;
    GameWatch watch(host);
    watch.onFrame = [&](const Shot& shot) {
        if (shot.frameOfLevel == 1) {
            watch.pressDuringDelay(characterKey('p'));
        }
        if (shot.frameOfLevel == 3) {
            watch.pressDuringDelay(kEscapeKey);
        }
    };
    int pauses = 0;
    watch.onWait = [&](const Shot& shot) {
        if (shot.frameOfLevel == 0 && !watch.frames.empty()) {
            ++pauses;
            watch.pressNow(kEscapeKey);  // ends the pause, not the game
        }
    };
    const GameEnd end = playGame(host);
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(watch.frames.size(), 3U);
}

// Velocities as {x, y, dx, dy}, of which only dx and dy are looked at; a
// shot shows the velocities as they were when the frame was drawn.
constexpr CraftShot kStill{};
constexpr CraftShot kMovingRight{0, 0, 3, 1};
constexpr CraftShot kMovingUp{0, 0, 0, -4};
constexpr CraftShot kMovingDown{0, 0, 0, 3};

INSTANTIATE_TEST_SUITE_P(Play, BothPlayers,
                         ::testing::Values(TimingCase{"OneKeyDuringTheDelay",
                                                      {{1, When::DuringDelay, kRight}},
                                                      {kMovingRight, kStill, 2, 0, 6},
                                                      {kMovingRight, kStill, 2, 0, 6}},
                                           TimingCase{"BothPlayersDuringOneDelay",
                                                      {{1, When::DuringDelay, kRight}, {1, When::DuringDelay, kX}},
                                                      {kMovingRight, kStill, 2, 0, 6},
                                                      {kMovingRight, kMovingDown, 2, 2, 6}},
                                           TimingCase{"AKeyAfterTheKeyboardStep",
                                                      {{1, When::AfterControls, kX}},
                                                      {kStill, kStill, 0, 0, 6},
                                                      {kStill, kMovingDown, 0, 3, 6}},
                                           TimingCase{"OnePlayersTwoKeysInOneDelayTheLastWins",
                                                      {{1, When::DuringDelay, kRight}, {1, When::DuringDelay, kUp}},
                                                      {kMovingRight, kStill, 2, 0, 6},
                                                      {kMovingUp, kStill, 2, 0, 6}},
                                           TimingCase{"OneKeyInEachOfTwoFrames",
                                                      {{1, When::DuringDelay, kRight}, {2, When::DuringDelay, kX}},
                                                      {kMovingRight, kMovingDown, 2, 3, 6},
                                                      {kMovingRight, kMovingDown, 2, 3, 6}},
                                           // The key behind a "p" ends the pause at once and does nothing else.
                                           TimingCase{
                                               "APWithAKeyBehindIt",
                                               {{1, When::DuringDelay, characterKey('p')}, {1, When::DuringDelay, kX}},
                                               {kStill, kStill, 0, 0, 6},
                                               {kStill, kStill, 0, 0, 6}},
                                           TimingCase{"EscapeBehindASteeringKey",
                                                      {{1, When::DuringDelay, kX}, {1, When::DuringDelay, kEscapeKey}},
                                                      {kStill, kMovingDown, 0, 2, 6},
                                                      {kStill, kStill, 0, 0, 1}}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quendrafel::testing
