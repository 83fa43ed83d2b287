#include "tools/maker/flight.hpp"

#include <algorithm>
#include <stdexcept>

namespace quendrafel::maker {

namespace {

struct Craft {
    int x = 0;
    int y = 0;
    Velocity v{0, 0};
    int lives = 3;
    int points = 0;
    int bonus = 0;
};

void clamp(Craft& craft) {
    craft.x = std::clamp(craft.x, kLeftmostX, kRightmostX);
    craft.y = std::clamp(craft.y, kTopmostY, kLowestY);
}

}  // namespace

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

std::vector<Place> startCells(const Level& level) {
    std::vector<Place> starts;
    for (int column = 1; column <= kColumns; ++column) {
        for (int row = 1; row <= kRows; ++row) {
            if (level.at(column, row) == kStart) {
                starts.push_back({column, row});
            }
        }
    }
    return starts;
}

int flagCount(const Level& level) {
    return static_cast<int>(std::count(level.cells.begin(), level.cells.end(), static_cast<int>(kFlag)));
}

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
    const int start_x = kCellSize * starts.back().column;
    const int start_y = kCellSize * starts.back().row;
    std::array<Craft, 2> crafts;
    for (Craft& craft : crafts) {
        craft.x = start_x;
        craft.y = start_y;
    }
    crafts[0].lives = purse.lives;
    crafts[0].points = purse.points;
    crafts[0].bonus = purse.bonus;
    int countdown = kStartCountdown;
    int flags_left = flagCount(level);
    const auto report = [&](int frame) {
        play.frames = frame;
        play.purse = {crafts[0].lives, crafts[0].points, crafts[0].bonus};
        play.last = {frame, crafts[0].x, crafts[0].y, countdown, flags_left, crafts[0].lives, crafts[0].points};
        if (each_frame) {
            each_frame(play.last);
        }
    };
    const int last_frame = std::max<int>(1, static_cast<int>(keys.size()));
    for (int frame = 1; frame <= last_frame; ++frame) {
        for (Craft& craft : crafts) {
            craft.y += craft.v.dy;
            craft.x += craft.v.dx;
        }
        --countdown;
        const Key key =
            static_cast<std::size_t>(frame) <= keys.size() ? keys[static_cast<std::size_t>(frame - 1)] : Key::kNone;
        if (key != Key::kNone) {
            crafts[0].v = velocityOf(key);
        }
        for (Craft& craft : crafts) {
            const int column = cellOf(craft.x);
            const int row = cellOf(craft.y);
            const int cell = level.at(column, row);
            if (craft.lives == 0 || countdown == 0) {
                play.end = SoloPlay::End::kLost;
                play.lowestCountdown = std::min(play.lowestCountdown, countdown);
                report(frame);
                return play;
            }
            if (&craft == &crafts[0]) {
                play.lowestCountdown = std::min(play.lowestCountdown, countdown);
            }
            if (cell == kStone) {
                --craft.lives;
                craft.x = start_x;
                craft.y = start_y;
                level.set(column, row, kEmpty);
                craft.v = {0, 0};
                if (&craft == &crafts[0]) {
                    ++play.stonesHit;
                    play.stones.push_back({{column, row}, frame});
                    play.lowestLives = std::min(play.lowestLives, craft.lives);
                }
            } else if (cell == kFlag) {
                --flags_left;
                ++play.flagsTaken;
                play.flags.push_back({{column, row}, frame});
                level.set(column, row, kEmpty);
            } else if (cell == kPoint) {
                level.set(column, row, kEmpty);
                ++craft.points;
                if (++craft.bonus == kPointsPerLife) {
                    ++craft.lives;
                    craft.bonus = 0;
                }
            } else if (cell == kPad) {
                countdown = kPadCountdown;
                ++play.padsTouched;
            }
        }
        if (flags_left == 0) {
            play.end = SoloPlay::End::kCompleted;
            report(frame);
            return play;
        }
        for (Craft& craft : crafts) {
            clamp(craft);
        }
        report(frame);
    }
    play.end = SoloPlay::End::kKeysUsedUp;
    return play;
}

}  // namespace quendrafel::maker
