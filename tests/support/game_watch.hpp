// Watching a whole game on the headless host: the game's state and screen at
// every picture it shows, sorted into frames (both craft drawn, the frame's
// delay) and key waits (intermission, win, victory, defeat, pause), and keys
// placed relative to the frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/headless_host.hpp"
#include "services/screen.hpp"
#include "services/text.hpp"
#include "state/game_state.hpp"
#include "tests/support/game_folder.hpp"

namespace quendrafel::testing {

struct CraftShot {
    float x = 0;
    float y = 0;
    float dx = 0;
    float dy = 0;
};

// The game as it stood at one picture: its GameState, and more.
struct Shot : GameState {
    float objectsLeft = 0;
    float startX = 0;
    float startY = 0;
    CraftShot craft1;
    CraftShot craft2;
    TextCursor cursor;
    std::uint64_t keyReads = 0;
    std::uint64_t tick = 0;          // the clock tick running when it was shown
    int frameOfLevel = 0;            // 1 for a level's first frame; 0 for a wait
    std::vector<std::uint8_t> bits;  // the screen, when kept

    std::string row(int text_row) const;
    int pixel(int x, int y) const;
};

class GameWatch {
public:
    explicit GameWatch(HeadlessHost& host);

    // Press a space at every key wait that on_wait leaves without a key, so a
    // script needs keys only for play.
    bool answerWaits = true;
    // Copy the screen at every frame (waits are always copied).
    bool keepFrameScreens = false;
    // Called at every frame and wait, after the shot is recorded; may press keys.
    std::function<void(const Shot&)> onFrame;
    std::function<void(const Shot&)> onWait;

    // From inside on_frame: a key that arrives during the frame's delay, so the
    // keyboard step of this frame takes it.
    void pressDuringDelay(KeyPress key);
    // From inside on_frame: a key that arrives after this frame's keyboard step,
    // so the next frame's first step takes it.
    void pressAfterControls(KeyPress key);
    // From inside on_wait: a key the wait (or the pause) finds at its next read.
    void pressNow(KeyPress key);
    // From inside on_wait: a key that arrives `ticks` clock ticks from now, so
    // the wait has to go on checking until then.
    void pressAfterTicks(std::uint64_t ticks, KeyPress key);

    std::vector<Shot> frames;
    std::vector<Shot> waits;
    // 'F' for a frame, 'W' for a wait, in the order shown.
    std::string order;

    std::vector<Shot> framesOfLevel(int level) const;

private:
    void onPresent();

    HeadlessHost& host_;
    float lastLevel_ = 0;
    int frameOfLevel_ = 0;
    bool pressed_ = false;
};

// A key planned for a frame of the level: during its delay, or after its
// keyboard step.
enum class When { DuringDelay, AfterControls };

struct PlannedKey {
    int frame;
    When when;
    KeyPress key;
};

// From inside on_frame: presses the keys planned for this frame.
void pressPlannedKeys(GameWatch& watch, const std::vector<PlannedKey>& keys, const Shot& shot);

// The first frame in which the player's craft has left the start cell at
// (300, 180); 0 when it never did.
int firstMovedFrame(const std::vector<Shot>& frames, bool player1);

// The velocities at the last frame and the first frame each craft moved in.
void expectLastVelocitiesAndFirstMoves(const std::vector<Shot>& frames, CraftShot velocity1, CraftShot velocity2,
                                       int moves1, int moves2);

// A whole game in a fresh folder, watched on the headless host: the folder
// holds the test sprites; a test adds the level list and its levels.
class GameTest : public ::testing::Test {
protected:
    GameTest() { writeTestSprites(folder); }

    // A level list of one level.
    void writeLevel(const std::string& name, const std::string& bytes) const {
        folder.writeLevelList({name});
        folder.write(name, bytes);
    }
    GameEnd play() { return playGame(host); }

    GameFolder folder;
    HeadlessHost host;
    GameWatch watch{host};
};

}  // namespace quendrafel::testing
