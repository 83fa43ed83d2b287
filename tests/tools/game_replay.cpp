#include "tests/tools/game_replay.hpp"

#include <cmath>
#include <stdexcept>

#include "flow/flow.hpp"
#include "hosts/headless_host.hpp"
#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "services/current_host.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/playfield.hpp"
#include "state/sprites.hpp"
#include "tests/support/game_folder.hpp"

namespace quendrafel::maker {

namespace {

struct ScriptDone {};

// The services keep a pointer to their host; once a replay's host is gone
// they must not be left pointing at it.
HeadlessHost& parkingHost() {
    static HeadlessHost host;
    return host;
}

FrameState snapshot(int frame) {
    return {frame,
            static_cast<int>(craft1.x),
            static_cast<int>(craft1.y),
            static_cast<int>(gameState.countdown),
            static_cast<int>(objectsLeft),
            static_cast<int>(gameState.lives1),
            static_cast<int>(gameState.points1)};
}

}  // namespace

std::vector<FrameState> playInGame(const Level& level, const std::vector<Key>& keys) {
    quendrafel::testing::GameFolder folder;
    quendrafel::testing::writeTestSprites(folder);
    folder.write("LEVEL.LEV", levelToBytes(level));
    resetToProgramStart();
    createPlayfield();
    buildSpriteImages();
    levelFiles(1) = "LEVEL.LEV";
    gameState.levelCount = 1;
    gameState.level = 1;
    buildLevel();
    gameState.countdown = kLevelCountdown;

    // Each frame reads the keyboard twice: the read it throws away, then
    // the keyboard step. The key for frame t waits for read 2t.
    HeadlessHost host;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != Key::kNone) {
            host.pressAtRead(2 * (i + 1), keyPressOf(keys[i]));
        }
    }
    std::vector<FrameState> frames;
    const auto frames_wanted = static_cast<std::uint64_t>(std::max<std::size_t>(1, keys.size()));
    // A read after an even one opens the next frame, or is the key wait of a
    // lost game; either way the last frame is over. The game is lost in the
    // frame whose countdown is 0, or in the frame after lives reach 0.
    host.onKeyRead = [&] {
        const std::uint64_t reads = host.keyReads();
        if (reads % 2 == 1 && reads > 1) {
            const bool had_no_lives = !frames.empty() && frames.back().lives == 0;
            frames.push_back(snapshot(static_cast<int>(reads / 2)));
            if (reads / 2 == frames_wanted || gameState.countdown == 0 || (had_no_lives && gameState.lives1 == 0)) {
                throw ScriptDone{};
            }
        }
    };
    const auto end = quendrafel::testing::runOn(host, [&] {
        try {
            runLevel();
            frames.push_back(snapshot(static_cast<int>(host.keyReads() / 2)));
        } catch (const ScriptDone&) {
        }
    });
    useHost(parkingHost());
    if (end.exitStatus != -1) {
        throw std::runtime_error("the game ended: " + end.report);
    }
    return frames;
}

}  // namespace quendrafel::maker
