// The tool's flight model is only worth its proofs if it flies as the game
// does: the same key scripts are played in the real frame loop on the
// headless host and compared frame by frame.
#include "tools/maker/flight.hpp"

#include <gtest/gtest.h>

#include <random>

#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/playfield.hpp"
#include "state/sprites.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/tools/game_replay.hpp"
#include "tests/tools/maps.hpp"

namespace quendrafel::maker {
namespace {

using testing::levelOf;
using testing::mapWith;

void expectSameFrames(const std::vector<FrameState>& game, const std::vector<FrameState>& model) {
    ASSERT_EQ(game.size(), model.size());
    for (std::size_t i = 0; i < game.size(); ++i) {
        const FrameState& g = game[i];
        const FrameState& m = model[i];
        SCOPED_TRACE("frame " + std::to_string(m.frame));
        ASSERT_EQ(g.frame, m.frame);
        ASSERT_EQ(g.x, m.x);
        ASSERT_EQ(g.y, m.y);
        ASSERT_EQ(g.countdown, m.countdown);
        ASSERT_EQ(g.flagsLeft, m.flagsLeft);
        ASSERT_EQ(g.lives, m.lives);
        ASSERT_EQ(g.points, m.points);
    }
}

std::vector<FrameState> modelFrames(const Level& level, const std::vector<Key>& keys, SoloPlay* play = nullptr) {
    std::vector<FrameState> frames;
    const SoloPlay result = playSolo(level, keys, [&](const FrameState& state) { frames.push_back(state); });
    if (play != nullptr) {
        *play = result;
    }
    return frames;
}

// Keys now and then, so that the craft fly long stretches between them.
std::vector<Key> randomKeys(std::uint32_t seed, int frames) {
    std::mt19937 random(seed);
    std::vector<Key> keys;
    for (int i = 0; i < frames; ++i) {
        const std::uint32_t draw = random() % 40;
        keys.push_back(draw < 4 ? static_cast<Key>(draw + 1) : Key::kNone);
    }
    return keys;
}

// Stones, flags, points and pads near every edge, so random flights hit
// all of them and press against every limit.
const std::string kBusyMap =
    "S...#....o.......F.......=...#\n"
    "..o.....ooooo.......#.........\n"
    "....=.........#.........o.....\n"
    "#.......F..........#......F...\n"
    "...........==.................\n"
    "..ooooooooooooooooooooooooo...\n"
    "......#.........F.........#...\n"
    "..............................\n"
    ".F.....#.....o.....#......=..F\n"
    "..............................\n"
    "....#......=.......o.....#....\n"
    "...........#..................\n"
    "o.......F.........#.......o...\n"
    "..............................\n"
    "..#.....=.....#.......F.....#.\n"
    "..............................\n"
    "....o......#......o......#....\n"
    "F...........=...........o....#\n";

struct Script {
    const char* what;
    std::string map;
    std::uint32_t seed;
    int frames;
};

void PrintTo(const Script& script, std::ostream* out) { *out << script.what << ", seed " << script.seed; }

class FlightAgainstGame : public ::testing::TestWithParam<Script> {};

TEST_P(FlightAgainstGame, EveryFrameMatches) {
    const Script script = GetParam();
    const Level level = levelOf(script.map);
    const std::vector<Key> keys = randomKeys(script.seed, script.frames);
    SoloPlay play;
    const auto model = modelFrames(level, keys, &play);
    // A script worth comparing meets the level's stones, pads and points.
    EXPECT_GT(play.stonesHit, 0);
    EXPECT_GT(play.padsTouched + play.last.points, 0);
    expectSameFrames(playInGame(level, keys), model);
}

std::string movedStart(const std::string& map, int column, int row) {
    std::string moved = map;
    moved[0] = '.';
    moved[static_cast<std::size_t>((row - 1) * 31 + column - 1)] = 'S';
    return moved;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FlightAgainstGame,
    ::testing::Values(Script{"start in the top-left corner", kBusyMap, 1, 700},
                      Script{"another flight from the corner", kBusyMap, 2, 700},
                      Script{"start in the bottom-right corner", movedStart(kBusyMap, 30, 17), 3, 700},
                      Script{"start in the middle", movedStart(kBusyMap, 15, 8), 4, 700},
                      Script{"a long flight", movedStart(kBusyMap, 10, 10), 5, 2000}),
    [](const ::testing::TestParamInfo<Script>& info) { return testing::testName(info.param.what); });

TEST(FlightAgainstGame, WaitingOutTheCountdownLosesInFrame3000) {
    const Level level = levelOf(mapWith({{{5, 5}, 'S'}, {{20, 10}, 'F'}}));
    SoloPlay play;
    const auto model = modelFrames(level, std::vector<Key>(3001, Key::kNone), &play);
    EXPECT_EQ(play.end, SoloPlay::End::kLost);
    EXPECT_EQ(play.frames, 3000);
    EXPECT_EQ(play.lowestCountdown, 0);
    expectSameFrames(playInGame(level, std::vector<Key>(3001, Key::kNone)), model);
}

TEST(FlightAgainstGame, APadHeldUnderTheCraftKeepsTheCountdownAt600) {
    // Down from the start onto a pad, then pressing against the floor of
    // the playfield on it, then off it and out of time.
    const Level level = levelOf(mapWith({{{5, 16}, 'S'}, {{5, 18}, '='}, {{25, 2}, 'F'}}));
    std::vector<Key> keys(1300, Key::kNone);
    keys[0] = Key::kDown;
    keys[500] = Key::kUp;
    SoloPlay play;
    const auto model = modelFrames(level, keys, &play);
    EXPECT_EQ(play.end, SoloPlay::End::kLost);
    expectSameFrames(playInGame(level, keys), model);
}

TEST(FlightAgainstGame, TakingTheLastFlagEndsTheLevelUnclamped) {
    // Pressing against the right limit the centre is moved to x 612 in every
    // frame and clamped back; it drifts down into the flag's row there.
    const Level level = levelOf(mapWith({{{30, 3}, 'S'}, {{30, 5}, 'F'}}));
    std::vector<Key> keys(50, Key::kNone);
    keys[0] = Key::kRight;
    SoloPlay play;
    const auto model = modelFrames(level, keys, &play);
    ASSERT_EQ(play.end, SoloPlay::End::kCompleted);
    EXPECT_EQ(play.last.x, 612);
    expectSameFrames(playInGame(level, keys), model);
}

TEST(Flight, TheKeyOfAFrameMovesTheCraftFromTheNextFrameOn) {
    const Level level = levelOf(mapWith({{{10, 10}, 'S'}, {{1, 1}, 'F'}}));
    std::vector<Key> keys{Key::kRight, Key::kNone, Key::kUp, Key::kNone};
    const auto frames = modelFrames(level, keys);
    ASSERT_EQ(frames.size(), 4U);
    // Frame 1 stands on the start; frame 2 moves right; frame 3 still moves
    // right (the up key acts from frame 4).
    EXPECT_EQ(frames[0].x, 200);
    EXPECT_EQ(frames[0].y, 200);
    EXPECT_EQ(frames[1].x, 203);
    EXPECT_EQ(frames[1].y, 201);
    EXPECT_EQ(frames[2].x, 206);
    EXPECT_EQ(frames[2].y, 202);
    EXPECT_EQ(frames[3].x, 206);
    EXPECT_EQ(frames[3].y, 198);
}

TEST(Flight, AStoneCostsALifeAndSendsTheCraftBackAtRest) {
    const Level level = levelOf(mapWith({{{10, 10}, 'S'}, {{10, 12}, '#'}, {{1, 1}, 'F'}}));
    std::vector<Key> keys(20, Key::kNone);
    keys[0] = Key::kDown;
    SoloPlay play;
    const auto frames = modelFrames(level, keys, &play);
    EXPECT_EQ(play.stonesHit, 1);
    // 200 + 3 * 14 = 242 lies in row 12.
    EXPECT_EQ(frames[13].lives, 3);
    EXPECT_EQ(frames[14].lives, 2);
    EXPECT_EQ(frames[14].x, 200);
    EXPECT_EQ(frames[14].y, 200);
    EXPECT_EQ(frames.back().y, 200);
}

}  // namespace
}  // namespace quendrafel::maker
