/*
 * Flies player 1 alone through a level by a fixed list of keys and records what the flight took,
 * hit and cost. playSolo works on its own copies of the level and the purse: stepFrame moves the
 * craft and tests for defeat, then the loop applies the stone, flag or point and clamps the craft
 * for the next frame. The small functions before it put keys into words or key presses, find cells
 * and bound the lives a level can offer.
 */
#include "tools/maker/flight.hpp"

#include <algorithm>
#include <stdexcept>

namespace quendrafel::maker {

namespace {}  // namespace

const char* keyName(Key key) {
    switch (key) {
        case Key::kNone:
            return "none";
        case Key::kRight:
            return "right";
        case Key::kLeft:
            return "left";
        case Key::kUp:
            return "up";
        case Key::kDown:
            return "down";
    }
    return "?";
}

// Key::kNone leaves the switch and throws, as no key press stands for it; callers must skip frames
// without a key.
KeyPress keyPressOf(Key key) {
    switch (key) {
        case Key::kRight:
            return scanKey(kScanRight);
        case Key::kLeft:
            return scanKey(kScanLeft);
        case Key::kUp:
            return scanKey(kScanUp);
        case Key::kDown:
            return scanKey(kScanDown);
        case Key::kNone:
            break;
    }
    throw std::logic_error("no key");
}

std::vector<Place> cellsOf(const Level& level, int kind) {
    std::vector<Place> cells;
    for (int column = 1; column <= kColumns; ++column) {
        for (int row = 1; row <= kRows; ++row) {
            if (level.at(column, row) == kind) {
                cells.push_back({column, row});
            }
        }
    }
    return cells;
}

// Counts from the bonus, not from all points, since earlier points have already paid out their
// lives. With 3 lives, a bonus of 10 and 40 points on the level, (10 + 40) / 25 = 2 more lives
// make 5.
int mostLives(const Level& level, const Purse& purse) {
    return purse.lives + (purse.bonus + cellCount(level, kPoint)) / kPointsPerLife;
}

// Player 2 is left on the start cell at rest: the clamp keeps its centre in
// that cell, which does nothing, and the countdown's end is player 1's to
// find first, so only player 1 is flown.
SoloPlay playSolo(const Level& start_level, const std::vector<Key>& keys,
                  const std::function<void(const FrameState&)>& each_frame, const Purse& purse) {
    SoloPlay play;
    play.purse = purse;
    play.lowestLives = purse.lives;
    const auto starts = startCells(start_level);
    if (starts.empty()) {
        play.end = SoloPlay::End::kNoStart;
        return play;
    }
    Level level = start_level;
    // The last start in column order wins, and every stone sends the craft back to this same spot.
    const int start_x = kCellSize * starts.back().column;
    const int start_y = kCellSize * starts.back().row;
    CraftAt craft{start_x, start_y, 0, kStartCountdown};
    Purse held = purse;
    int flags_left = flagCount(level);
    const auto report = [&](int frame) {
        play.frames = frame;
        play.purse = held;
        play.last = {frame, craft.x, craft.y, craft.countdown, flags_left, held.lives, held.points};
        if (each_frame) {
            each_frame(play.last);
        }
    };
    const auto cell_at = [&](int x, int y) { return level.at(cellOf(x), cellOf(y)); };
    // An empty key list still plays one frame, with no key, so a level without flags can complete.
    const int last_frame = std::max<int>(1, static_cast<int>(keys.size()));
    for (int frame = 1; frame <= last_frame; ++frame) {
        const Key key =
            static_cast<std::size_t>(frame) <= keys.size() ? keys[static_cast<std::size_t>(frame - 1)] : Key::kNone;
        // As the cell step sees it, before a pad sets it again.
        play.lowestCountdown = std::min(play.lowestCountdown, craft.countdown - 1);
        const FrameStep step = stepFrame(craft, key, held.lives, cell_at);
        craft = {step.x, step.y, step.v, step.countdown};
        // A lost game ends before the cell acts and before the clamp, so the reported centre may
        // lie outside the limits.
        if (step.lost) {
            play.end = SoloPlay::End::kLost;
            report(frame);
            return play;
        }
        const Place cell = step.place();
        if (step.cell == kStone) {
            --held.lives;
            // Velocity index 0 is rest. The countdown runs on from this frame; only a pad sets it
            // anew.
            craft = {start_x, start_y, 0, step.countdown};
            level.set(cell.column, cell.row, kEmpty);
            ++play.stonesHit;
            play.stones.push_back({cell, frame});
            play.lowestLives = std::min(play.lowestLives, held.lives);
        } else if (step.cell == kFlag) {
            --flags_left;
            ++play.flagsTaken;
            play.flags.push_back({cell, frame});
            level.set(cell.column, cell.row, kEmpty);
        } else if (step.cell == kPoint) {
            level.set(cell.column, cell.row, kEmpty);
            ++held.points;
            // With 24 points since the last life, the next one makes 25: a life is added and the
            // bonus restarts at 0, while held.points keeps growing.
            if (++held.bonus == kPointsPerLife) {
                ++held.lives;
                held.bonus = 0;
            }
        } else if (step.cell == kPad) {
            ++play.padsTouched;
        }
        // Tested after the cell has acted, so the frame that takes the last flag completes the
        // level, and a level with no flags completes in frame 1.
        if (flags_left == 0) {
            play.end = SoloPlay::End::kCompleted;
            report(frame);
            return play;
        }
        craft.x = clampedX(craft.x);
        craft.y = clampedY(craft.y);
        report(frame);
    }
    play.end = SoloPlay::End::kKeysUsedUp;
    return play;
}

}  // namespace quendrafel::maker
