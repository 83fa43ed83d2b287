// Where the 640 x 480 picture goes in a room of width x height device pixels,
// by the scaling setting: whole, the largest whole scale that fits (every
// pixel the same square); fit, the largest 4:3 size that fits, made from the
// whole scale just above it by one smooth step down, so that the pixels stay
// square and an edge blurs over one screen pixel at most (a smooth step up
// from the scale below would blur every pixel). Centred; never smaller than
// the picture.
#pragma once

#include <algorithm>

#include "hosts/settings.hpp"
#include "services/host.hpp"

namespace quendrafel {

struct PictureFit {
    int width = kScreenWidth;
    int height = kScreenHeight;
    int left = 0;
    int top = 0;
    // The whole scale drawn first; the picture is that scale's size exactly
    // when no smooth step follows.
    int wholeScale = 1;
    bool smoothStep() const { return width != kScreenWidth * wholeScale; }
};

constexpr PictureFit fitPicture(int room_width, int room_height, Scaling scaling) {
    PictureFit fit;
    fit.wholeScale = std::max(1, std::min(room_width / kScreenWidth, room_height / kScreenHeight));
    if (scaling == Scaling::Fit) {
        // 4:3 exactly: a whole number of 4 x 3 blocks.
        const int blocks = std::max(kScreenWidth / 4, std::min(room_width / 4, room_height / 3));
        fit.width = 4 * blocks;
        fit.height = 3 * blocks;
        fit.wholeScale = (fit.width + kScreenWidth - 1) / kScreenWidth;
    } else {
        fit.width = kScreenWidth * fit.wholeScale;
        fit.height = kScreenHeight * fit.wholeScale;
    }
    fit.left = std::max(0, (room_width - fit.width) / 2);
    fit.top = std::max(0, (room_height - fit.height) / 2);
    return fit;
}

}  // namespace quendrafel
