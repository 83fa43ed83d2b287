/*
 * Records a Shot of the game at each picture the host presents and lets a test answer with keys.
 * The host calls onPresent, which copies the state, decides between frame and wait, stores the
 * shot and then runs the matching callback. The callback places keys by counting key reads or
 * clock ticks ahead of the present moment. The functions at the end work on the recorded frames or
 * press keys from a plan.
 */
#include "tests/support/game_watch.hpp"

#include <cmath>

#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "services/ticks.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/sprites.hpp"
#include "tests/support/game_folder.hpp"

namespace quendrafel::testing {

namespace {

CraftShot shotOf(const Craft& craft) { return CraftShot{craft.x, craft.y, craft.dx, craft.dy}; }

// A frame shows player 2's craft, drawn last, whole at its place; at a wait
// (the pause included) neither craft is on the screen.
bool markedCraftShown() {
    const int left = static_cast<int>(std::lround(craft2.x)) - 10;
    const int top = static_cast<int>(std::lround(craft2.y)) - 10;
    // The bounds are tested before the loop because it reads the screen at all 400 places of the
    // square; a craft at x = 300 takes columns 290 to 309.
    if (markedCraftImage.width != 20 || left < 0 || top < 0 || left + 19 >= kScreenWidth || top + 19 >= kScreenHeight) {
        return false;
    }
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            if (screen.pixel(left + x, top + y) != markedCraftImage.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Needs `bits`, which a frame's shot has only if keepFrameScreens was set before it was shown; a
// wait's shot has them in any case.
std::string Shot::row(int text_row) const { return rowTextOf(bits.data(), text_row); }

int Shot::pixel(int x, int y) const {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1 of its line, shifted down by 5.
    return (bits[static_cast<std::size_t>(y * kScreenRowBytes + x / 8)] >> (7 - x % 8)) & 1;
}

GameWatch::GameWatch(HeadlessHost& host) : host_(host) {
    // The host keeps a pointer to this object, so the watch must stay where it is and outlive the
    // last picture presented.
    host_.onPresent = [this] { onPresent(); };
}

void GameWatch::pressDuringDelay(KeyPress key) {
    host_.pressAtRead(host_.keyReads() + 1, key);
    pressed_ = true;
}

void GameWatch::pressAfterControls(KeyPress key) {
    // One read further than pressDuringDelay, to let this frame's keyboard step pass without the
    // key.
    host_.pressAtRead(host_.keyReads() + 2, key);
    pressed_ = true;
}

void GameWatch::pressNow(KeyPress key) {
    host_.pressAtRead(host_.keyReads() + 1, key);
    pressed_ = true;
}

void GameWatch::pressAfterTicks(std::uint64_t ticks, KeyPress key) {
    host_.pressAtTick(tickAt(host_.now_us()) + ticks, key);
    pressed_ = true;
}

std::vector<Shot> GameWatch::framesOfLevel(int level) const {
    std::vector<Shot> found;
    for (const Shot& shot : frames) {
        if (shot.level == static_cast<float>(level)) {
            found.push_back(shot);
        }
    }
    return found;
}

void GameWatch::onPresent() {
    Shot shot;
    // Assigns just the GameState part of the shot; the fields Shot adds are filled in below.
    static_cast<GameState&>(shot) = gameState;
    shot.objectsLeft = objectsLeft;
    shot.startX = startX;
    shot.startY = startY;
    shot.craft1 = shotOf(craft1);
    shot.craft2 = shotOf(craft2);
    shot.cursor = textCursor();
    shot.keyReads = host_.keyReads();
    shot.tick = tickAt(host_.now_us());
    const bool in_level = gameState.level >= 1 && gameState.level <= gameState.levelCount;
    const bool frame = in_level && shot.cursor.row == 2 && shot.cursor.column == 1 && markedCraftShown();
    if (frame) {
        // Numbering restarts when a frame has another level than the frame before it. A wait in
        // between, such as a pause, leaves the count running.
        if (gameState.level != lastLevel_) {
            lastLevel_ = gameState.level;
            frameOfLevel_ = 0;
        }
        shot.frameOfLevel = ++frameOfLevel_;
    }
    if (!frame || keepFrameScreens) {
        shot.bits.assign(screen.bits.begin(), screen.bits.begin() + kScreenBytes);
    }
    if (frame) {
        order += 'F';
        frames.push_back(std::move(shot));
        if (onFrame) {
            onFrame(frames.back());
        }
        return;
    }
    order += 'W';
    waits.push_back(std::move(shot));
    // Cleared before the callback, so a key placed during an earlier frame does not pass for an
    // answer to this wait.
    pressed_ = false;
    if (onWait) {
        onWait(waits.back());
    }
    if (answerWaits && !pressed_) {
        pressNow(characterKey(' '));
    }
}

void pressPlannedKeys(GameWatch& watch, const std::vector<PlannedKey>& keys, const Shot& shot) {
    for (const PlannedKey& k : keys) {
        // The number counts within a level, so the plan applies again in a later level unless the
        // caller looks at shot.level first.
        if (k.frame == shot.frameOfLevel) {
            if (k.when == When::DuringDelay) {
                watch.pressDuringDelay(k.key);
            } else {
                watch.pressAfterControls(k.key);
            }
        }
    }
}

int firstMovedFrame(const std::vector<Shot>& frames, bool player1) {
    for (const Shot& frame : frames) {
        const CraftShot& craft = player1 ? frame.craft1 : frame.craft2;
        if (craft.x != 300 || craft.y != 180) {
            return frame.frameOfLevel;
        }
    }
    return 0;
}

void expectLastVelocitiesAndFirstMoves(const std::vector<Shot>& frames, CraftShot velocity1, CraftShot velocity2,
                                       int moves1, int moves2) {
    // Leaves this function alone, not the calling test, and keeps back() off an empty vector.
    ASSERT_FALSE(frames.empty());
    const Shot& last = frames.back();
    EXPECT_EQ(last.craft1.dx, velocity1.dx);
    EXPECT_EQ(last.craft1.dy, velocity1.dy);
    EXPECT_EQ(last.craft2.dx, velocity2.dx);
    EXPECT_EQ(last.craft2.dy, velocity2.dy);
    EXPECT_EQ(firstMovedFrame(frames, true), moves1);
    EXPECT_EQ(firstMovedFrame(frames, false), moves2);
}

}  // namespace quendrafel::testing
