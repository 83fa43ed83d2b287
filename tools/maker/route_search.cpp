#include "tools/maker/route_search.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace quendrafel::maker {

namespace {

constexpr int kSpanX = kRightmostX - kLeftmostX + 1;
constexpr int kSpanY = kLowestY - kTopmostY + 1;
constexpr int kVelocityCount = static_cast<int>(kVelocities.size());
constexpr int kStateCount = kSpanX * kSpanY * kVelocityCount;

// The keys a leg may press, "none" first so that a plan presses as few as it can.
constexpr std::array<Key, 5> kChoices{Key::kNone, Key::kRight, Key::kLeft, Key::kUp, Key::kDown};

int stateIndex(int x, int y, int v) { return ((y - kTopmostY) * kSpanX + (x - kLeftmostX)) * kVelocityCount + v; }

// What matters to a flight in each cell; points and meaningless values fly
// like empty cells.
enum class Ground : std::uint8_t { kOpen, kStone, kFlag, kPad };

class Terrain {
public:
    explicit Terrain(const Level& level) {
        for (int column = 1; column <= kColumns; ++column) {
            for (int row = 1; row <= kRows; ++row) {
                Ground ground = Ground::kOpen;
                switch (level.at(column, row)) {
                    case kStone:
                        ground = Ground::kStone;
                        break;
                    case kFlag:
                        ground = Ground::kFlag;
                        break;
                    case kPad:
                        ground = Ground::kPad;
                        break;
                    default:
                        break;
                }
                cells_[static_cast<std::size_t>(row * kStride + column)] = ground;
            }
        }
    }

    // The centre of a craft after a move always lies over a level cell:
    // within one move (at most 4 pixels) of the limits, or on the start.
    Ground at(int x, int y) const {
        return cells_[static_cast<std::size_t>((y / kCellSize) * kStride + x / kCellSize)];
    }
    void clear(Place place) { cells_[static_cast<std::size_t>(place.row * kStride + place.column)] = Ground::kOpen; }

private:
    static constexpr int kStride = kColumns + 2;
    std::array<Ground, (kRows + 2) * kStride> cells_{};
};

// A craft after a frame: where the clamp left it, the velocity it moved
// with, and the countdown as that frame's cell step left it.
struct Flight {
    int x;
    int y;
    int v;
    int countdown;
};

struct Node {
    std::int32_t parent;
    std::int16_t x;
    std::int16_t y;
    std::uint8_t v;
    Key key;  // pressed in the parent's frame
    std::int16_t countdown;
};

// One frame from `from` with `key`: the flight after it, and the ground that
// the cell step found. Empty when the frame touches a stone or is lost.
struct Step {
    Flight after;
    Ground ground;
};

std::optional<Step> fly(const Terrain& terrain, const Flight& from, Key key, bool with_countdown) {
    const int v = key == Key::kNone ? from.v : static_cast<int>(key);
    const Velocity velocity = kVelocities[static_cast<std::size_t>(v)];
    const int x = from.x + velocity.dx;
    const int y = from.y + velocity.dy;
    const Ground ground = terrain.at(x, y);
    int countdown = from.countdown - 1;
    if (ground == Ground::kStone || (with_countdown && countdown == 0)) {
        return std::nullopt;
    }
    if (ground == Ground::kPad) {
        countdown = kPadCountdown;
    }
    return Step{{std::clamp(x, kLeftmostX, kRightmostX), std::clamp(y, kTopmostY, kLowestY), v, countdown}, ground};
}

// The flight after frame 1: the craft have not moved yet (no velocity) and
// stand on the start cell, and that frame's clamp brings them inside.
Flight firstFrame(const Level& level) {
    const Place start = startCells(level).back();
    return {std::clamp(kCellSize * start.column, kLeftmostX, kRightmostX),
            std::clamp(kCellSize * start.row, kTopmostY, kLowestY), 0, kStartCountdown - 1};
}

enum class Choice {
    kNearest,   // the flag reached in the fewest frames
    kMostTime,  // the flag reached with the most countdown left
};

struct Leg {
    std::vector<Key> keys;  // one for each frame from the leg's first to the frame before the flag
    Place flag;
    Flight end;
};

class LegSearch {
public:
    LegSearch() : best_(static_cast<std::size_t>(kStateCount)) {}

    std::optional<Leg> search(const Terrain& terrain, const Flight& from, Choice choice) {
        std::fill(best_.begin(), best_.end(), 0);
        nodes_.clear();
        hits_.clear();
        nodes_.push_back(Node{-1, static_cast<std::int16_t>(from.x), static_cast<std::int16_t>(from.y),
                              static_cast<std::uint8_t>(from.v), Key::kNone,
                              static_cast<std::int16_t>(from.countdown)});
        best_[static_cast<std::size_t>(stateIndex(from.x, from.y, from.v))] = static_cast<std::int16_t>(from.countdown);
        layer_.assign(1, 0);
        int frames = 0;
        while (!layer_.empty()) {
            ++frames;
            next_.clear();
            for (const std::int32_t index : layer_) {
                const Node node = nodes_[static_cast<std::size_t>(index)];
                const Flight flight{node.x, node.y, node.v, node.countdown};
                for (const Key key : kChoices) {
                    if (key != Key::kNone && static_cast<int>(key) == node.v) {
                        continue;  // the same as pressing nothing
                    }
                    const auto step = fly(terrain, flight, key, true);
                    if (!step) {
                        continue;
                    }
                    const Flight& after = step->after;
                    const Node child{index,
                                     static_cast<std::int16_t>(after.x),
                                     static_cast<std::int16_t>(after.y),
                                     static_cast<std::uint8_t>(after.v),
                                     key,
                                     static_cast<std::int16_t>(after.countdown)};
                    if (step->ground == Ground::kFlag) {
                        // The leg ends here: the flag leaves the terrain.
                        nodes_.push_back(child);
                        noteHit(static_cast<std::int32_t>(nodes_.size() - 1), frames);
                        continue;
                    }
                    std::int16_t& best = best_[static_cast<std::size_t>(stateIndex(after.x, after.y, after.v))];
                    // A later arrival is worth exploring only with more countdown left.
                    if (after.countdown <= best) {
                        continue;
                    }
                    best = static_cast<std::int16_t>(after.countdown);
                    nodes_.push_back(child);
                    next_.push_back(static_cast<std::int32_t>(nodes_.size() - 1));
                }
            }
            if (choice == Choice::kNearest && !hits_.empty()) {
                break;
            }
            layer_.swap(next_);
        }
        if (hits_.empty()) {
            return std::nullopt;
        }
        const Hit& hit = *std::max_element(hits_.begin(), hits_.end(), [](const Hit& a, const Hit& b) {
            if (a.countdown != b.countdown) {
                return a.countdown < b.countdown;
            }
            return a.frames > b.frames;
        });
        return legTo(hit.node);
    }

private:
    struct Hit {
        std::int32_t node;
        int frames;
        int countdown;
    };

    void noteHit(std::int32_t node, int frames) {
        hits_.push_back(Hit{node, frames, nodes_[static_cast<std::size_t>(node)].countdown});
    }

    Leg legTo(std::int32_t index) const {
        const Node& last = nodes_[static_cast<std::size_t>(index)];
        Leg leg{{}, {}, {last.x, last.y, last.v, last.countdown}};
        // The flag lies where the move went, before the clamp: re-fly the
        // last frame from its parent to find the cell.
        const Node& parent = nodes_[static_cast<std::size_t>(last.parent)];
        const Velocity velocity = kVelocities[last.v];
        leg.flag = {cellOf(parent.x + velocity.dx), cellOf(parent.y + velocity.dy)};
        for (std::int32_t at = index; nodes_[static_cast<std::size_t>(at)].parent >= 0;
             at = nodes_[static_cast<std::size_t>(at)].parent) {
            leg.keys.push_back(nodes_[static_cast<std::size_t>(at)].key);
        }
        std::reverse(leg.keys.begin(), leg.keys.end());
        return leg;
    }

    std::vector<std::int16_t> best_;
    std::vector<Node> nodes_;
    std::vector<Hit> hits_;
    std::vector<std::int32_t> layer_;
    std::vector<std::int32_t> next_;
};

Tour tourBy(const Level& level, LegSearch& search, Choice choice) {
    Terrain terrain(level);
    Tour tour;
    // Frame 1's key is the first a leg presses.
    Flight at = firstFrame(level);
    int frame = 1;
    int flags_left = flagCount(level);
    while (flags_left > 0) {
        auto leg = search.search(terrain, at, choice);
        if (!leg) {
            return tour;
        }
        tour.keys.insert(tour.keys.end(), leg->keys.begin(), leg->keys.end());
        frame += static_cast<int>(leg->keys.size());
        tour.taken.push_back({leg->flag, frame});
        terrain.clear(leg->flag);
        at = leg->end;
        --flags_left;
    }
    // The key of the frame that takes the last flag acts no more.
    tour.keys.push_back(Key::kNone);
    tour.frames = frame;
    tour.complete = true;
    return tour;
}

}  // namespace

std::vector<Place> unreachableFlags(const Level& level) {
    const Terrain terrain(level);
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(kStateCount));
    std::array<bool, kLevelBytes> touched{};
    std::vector<Flight> queue{firstFrame(level)};
    seen[static_cast<std::size_t>(stateIndex(queue[0].x, queue[0].y, queue[0].v))] = 1;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const Flight from = queue[i];
        for (const Key key : kChoices) {
            const auto step = fly(terrain, from, key, false);
            if (!step) {
                continue;
            }
            if (step->ground == Ground::kFlag) {
                const Velocity velocity = kVelocities[static_cast<std::size_t>(step->after.v)];
                touched[static_cast<std::size_t>(
                    Level::index(cellOf(from.x + velocity.dx), cellOf(from.y + velocity.dy)))] = true;
            }
            auto& mark = seen[static_cast<std::size_t>(stateIndex(step->after.x, step->after.y, step->after.v))];
            if (mark == 0) {
                mark = 1;
                queue.push_back(step->after);
            }
        }
    }
    std::vector<Place> walled_in;
    for (int column = 1; column <= kColumns; ++column) {
        for (int row = 1; row <= kRows; ++row) {
            if (level.at(column, row) == kFlag && !touched[static_cast<std::size_t>(Level::index(column, row))]) {
                walled_in.push_back({column, row});
            }
        }
    }
    return walled_in;
}

Tour findTour(const Level& level) {
    LegSearch search;
    Tour nearest = tourBy(level, search, Choice::kNearest);
    if (nearest.complete) {
        return nearest;
    }
    Tour most_time = tourBy(level, search, Choice::kMostTime);
    return most_time.complete || most_time.taken.size() > nearest.taken.size() ? most_time : nearest;
}

}  // namespace quendrafel::maker
