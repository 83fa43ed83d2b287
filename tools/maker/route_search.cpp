#include "tools/maker/route_search.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>

namespace quendrafel::maker {

namespace {

constexpr int kSpanX = kRightmostX - kLeftmostX + 1;
constexpr int kSpanY = kLowestY - kTopmostY + 1;
constexpr int kVelocityCount = static_cast<int>(kVelocities.size());
constexpr int kStateCount = kSpanX * kSpanY * kVelocityCount;

// The keys a leg may press, "none" first so that a plan presses as few as it can.
constexpr std::array<Key, 5> kChoices{Key::kNone, Key::kRight, Key::kLeft, Key::kUp, Key::kDown};

// The most stones a shortcut may fly through: each costs a life.
constexpr int kMostShortcutStones = 3;

int stateIndex(int x, int y, int v) { return ((y - kTopmostY) * kSpanX + (x - kLeftmostX)) * kVelocityCount + v; }

// What matters to a flight in each cell: stones, flags, points and pads;
// every other value flies like an empty cell.
class Terrain {
public:
    explicit Terrain(const Level& level) {
        for (int column = 1; column <= kColumns; ++column) {
            for (int row = 1; row <= kRows; ++row) {
                const int cell = level.at(column, row);
                const bool acts = cell == kStone || cell == kFlag || cell == kPad || cell == kPoint;
                cells_[static_cast<std::size_t>(row * kStride + column)] =
                    static_cast<std::uint8_t>(acts ? cell : kEmpty);
            }
        }
    }

    // The centre of a craft after a move always lies over a level cell:
    // within one move (at most 4 pixels) of the limits, or on the start.
    int at(int x, int y) const { return cells_[static_cast<std::size_t>((y / kCellSize) * kStride + x / kCellSize)]; }
    void clear(Place place) { cells_[static_cast<std::size_t>(place.row * kStride + place.column)] = kEmpty; }
    int at(Place place) const { return cells_[static_cast<std::size_t>(place.row * kStride + place.column)]; }

private:
    static constexpr int kStride = kColumns + 2;
    std::array<std::uint8_t, (kRows + 2) * kStride> cells_{};
};

// A craft after a frame: where the clamp left it, the velocity it moved
// with, and the countdown as that frame's cell step left it.
using Flight = CraftAt;

struct Node {
    std::int32_t parent;
    std::int16_t x;
    std::int16_t y;
    std::uint8_t v;
    Key key;  // pressed in the parent's frame
    std::int16_t countdown;
};

// One frame from `from` with `key`, by the frame's own step: the flight
// after it (clamped), what the cell step found and its cell. A stone leaves
// the craft where the move took it: the caller decides what the stone does.
struct Step {
    Flight after;
    int ground;
    int movedX;  // where the move went, before the clamp
    int movedY;
    bool lost;  // the countdown ran out in this frame
    Place cell() const { return {cellOf(movedX), cellOf(movedY)}; }
};

// `key` is the one pressed in the frame that left `from`: a key acts in
// the frame after it, so a leg chooses the key of the frame it starts in.
// Inlined: it is the inner step of every search. A leg counts no lives.
[[gnu::always_inline]] inline Step move(const Terrain& terrain, const Flight& from, Key key) {
    const Flight keyed{from.x, from.y, key == Key::kNone ? from.v : static_cast<int>(key), from.countdown};
    const FrameStep frame = stepFrame(keyed, Key::kNone, 1, [&terrain](int x, int y) { return terrain.at(x, y); });
    return Step{
        {clampedX(frame.x), clampedY(frame.y), frame.v, frame.countdown}, frame.cell, frame.x, frame.y, frame.lost};
}

// The same, empty when the frame touches a stone or is lost.
std::optional<Step> fly(const Terrain& terrain, const Flight& from, Key key, bool with_countdown) {
    const Step step = move(terrain, from, key);
    if (step.ground == kStone || (with_countdown && step.lost)) {
        return std::nullopt;
    }
    return step;
}

// The craft on the start at rest, as frame 1 and every stone leave it: the
// clamp of that frame brings it inside.
Flight atStart(const Level& level, int countdown) {
    const Place start = startCells(level).back();
    return {clampedX(kCellSize * start.column), clampedY(kCellSize * start.row), 0, countdown};
}

// The flight after frame 1: the craft have not moved yet (no velocity).
Flight firstFrame(const Level& level) { return atStart(level, kStartCountdown - 1); }

// The states that the searches of one level have visited, against its budget.
class Budget {
public:
    explicit Budget(std::size_t most) : most_(most) {}
    // False once the budget is spent; it stays spent.
    bool spend() {
        ++used_;
        spent_ = spent_ || used_ > most_;
        return !spent_;
    }
    bool spent() const { return spent_; }
    std::size_t used() const { return used_; }

private:
    std::size_t most_;
    std::size_t used_ = 0;
    bool spent_ = false;
};

enum class Choice {
    kNearest,   // the flag reached in the fewest frames
    kMostTime,  // the flag reached with the most countdown left
};

struct Leg {
    std::vector<Key> keys;  // one for each frame from the leg's first to the frame before the target
    Place flag;             // the flag taken, or the stone flown into
    Flight end;
};

// What a leg flies to: the first flag it comes to, one cell, or the first
// point, across the other flags as across empty cells.
struct Target {
    enum class Kind { kAnyFlag, kFlag, kStone, kAnyPoint };
    Kind kind = Kind::kAnyFlag;
    Place cell{};
    Flight restart{};  // where a stone leaves the craft, but for the countdown
};

class LegSearch {
public:
    explicit LegSearch(Budget& budget) : best_(static_cast<std::size_t>(kStateCount)), budget_(budget) {}

    // A leg to the flag that `choice` prefers, or to `target`; a leg into a
    // stone ends a frame after it, with the craft at rest on the start.
    std::optional<Leg> search(const Terrain& terrain, const Flight& from, Choice choice, const Target& target = {}) {
        using Kind = Target::Kind;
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
                if (!budget_.spend()) {
                    return std::nullopt;
                }
                for (const Key key : kChoices) {
                    if (key != Key::kNone && static_cast<int>(key) == node.v) {
                        continue;  // the same as pressing nothing
                    }
                    const Step step = move(terrain, flight, key);
                    if (step.lost) {
                        continue;
                    }
                    if (step.ground == kStone) {
                        // The stone stops the craft after the keyboard step, so the key of
                        // its frame is lost and the next frame stands still on the start.
                        if (target.kind == Kind::kStone && step.cell() == target.cell && step.after.countdown - 1 > 0) {
                            const Flight& restart = target.restart;
                            const Flight after{restart.x, restart.y, restart.v, step.after.countdown - 1};
                            nodes_.push_back(nodeOf(index, after, key));
                            noteHit(static_cast<std::int32_t>(nodes_.size() - 1), frames, step.cell());
                        }
                        continue;
                    }
                    const Flight& after = step.after;
                    const Node child = nodeOf(index, after, key);
                    if ((step.ground == kFlag && (target.kind == Kind::kAnyFlag ||
                                                  (target.kind == Kind::kFlag && step.cell() == target.cell))) ||
                        (step.ground == kPoint && target.kind == Kind::kAnyPoint)) {
                        // The leg ends here: the flag leaves the terrain.
                        nodes_.push_back(child);
                        noteHit(static_cast<std::int32_t>(nodes_.size() - 1), frames, step.cell());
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
            if ((choice == Choice::kNearest || target.kind != Kind::kAnyFlag) && !hits_.empty()) {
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
        return legTo(hit);
    }

private:
    struct Hit {
        std::int32_t node;
        int frames;
        int countdown;
        Place cell;  // where the move went, before the clamp
    };

    static Node nodeOf(std::int32_t parent, const Flight& after, Key key) {
        return Node{parent,
                    static_cast<std::int16_t>(after.x),
                    static_cast<std::int16_t>(after.y),
                    static_cast<std::uint8_t>(after.v),
                    key,
                    static_cast<std::int16_t>(after.countdown)};
    }

    void noteHit(std::int32_t node, int frames, Place cell) {
        hits_.push_back(Hit{node, frames, nodes_[static_cast<std::size_t>(node)].countdown, cell});
    }

    Leg legTo(const Hit& hit) const {
        const std::int32_t index = hit.node;
        const Node& last = nodes_[static_cast<std::size_t>(index)];
        Leg leg{{}, hit.cell, {last.x, last.y, last.v, last.countdown}};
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
    Budget& budget_;
};

// Where a tour stands after a frame.
struct TourEnd {
    Flight at;
    int frame;
    int flagsLeft;
};

// Goes on with `tour` from `end`, a leg to a flag at a time, until every flag
// is taken or no flag can be reached.
void extendTour(Terrain& terrain, LegSearch& search, Choice choice, TourEnd& end, Tour& tour) {
    while (end.flagsLeft > 0) {
        auto leg = search.search(terrain, end.at, choice);
        if (!leg) {
            return;
        }
        tour.keys.insert(tour.keys.end(), leg->keys.begin(), leg->keys.end());
        end.frame += static_cast<int>(leg->keys.size());
        tour.taken.push_back({leg->flag, end.frame});
        terrain.clear(leg->flag);
        end.at = leg->end;
        --end.flagsLeft;
    }
    // The key of the frame that takes the last flag acts no more.
    tour.keys.push_back(Key::kNone);
    tour.frames = end.frame;
    tour.complete = true;
}

Tour tourBy(const Level& level, LegSearch& search, Choice choice) {
    Terrain terrain(level);
    Tour tour;
    // Frame 1's key is the first a leg presses.
    TourEnd end{firstFrame(level), 1, flagCount(level)};
    extendTour(terrain, search, choice, end, tour);
    if (!tour.complete && !tour.keys.empty()) {
        tour.keys.push_back(Key::kNone);  // so that a demo flies on to the last flag's frame
    }
    return tour;
}

// The flags (or points) that `keys` fly across from `from`: a leg to a stone
// takes them on its way as a player's craft would.
std::vector<Place> crossed(const Terrain& terrain, Flight from, const std::vector<Key>& keys, int ground = kFlag) {
    std::vector<Place> crossed;
    for (const Key key : keys) {
        const Step step = move(terrain, from, key);
        if (step.ground == ground && std::find(crossed.begin(), crossed.end(), step.cell()) == crossed.end()) {
            crossed.push_back(step.cell());
        }
        from = step.after;
    }
    return crossed;
}

// Flights from the start at rest that pass through stones as if they were
// gone, each stone crossed counting one: the fewest stones between the start
// and each flag, and the stones of such a flight. Once those stones are
// flown into, one after another from the start, the same flight reaches the
// flag, since a stone always sends the craft back to the start at rest.
class StoneCrossing {
public:
    StoneCrossing() : cost_(static_cast<std::size_t>(kStateCount)), parent_(static_cast<std::size_t>(kStateCount)) {}

    // False when the budget ran out.
    bool search(const Terrain& terrain, const Flight& start, Budget& budget) {
        std::fill(cost_.begin(), cost_.end(), kUnseen);
        flagCost_.fill(kUnseen);
        const int first = stateIndex(start.x, start.y, start.v);
        cost_[static_cast<std::size_t>(first)] = 0;
        parent_[static_cast<std::size_t>(first)] = -1;
        std::deque<std::int32_t> queue{first};
        std::vector<std::uint8_t> done(static_cast<std::size_t>(kStateCount));
        while (!queue.empty()) {
            const std::int32_t index = queue.front();
            queue.pop_front();
            if (done[static_cast<std::size_t>(index)] != 0) {
                continue;
            }
            done[static_cast<std::size_t>(index)] = 1;
            const std::uint8_t cost = cost_[static_cast<std::size_t>(index)];
            const Flight from = flightOf(index);
            if (!budget.spend()) {
                return false;
            }
            for (const Key key : kChoices) {
                const Step step = move(terrain, from, key);
                // A stone counts once as the craft comes over it, not in every
                // frame that it stays in its cell.
                const bool stone = step.ground == kStone && !(step.cell() == Place{cellOf(from.x), cellOf(from.y)});
                const auto after_cost = static_cast<std::uint8_t>(std::min(cost + (stone ? 1 : 0), kUnseen - 1));
                if (step.ground == kFlag) {
                    auto& flag_cost =
                        flagCost_[static_cast<std::size_t>(Level::index(step.cell().column, step.cell().row))];
                    if (after_cost < flag_cost) {
                        flag_cost = after_cost;
                        flagFrom_[static_cast<std::size_t>(Level::index(step.cell().column, step.cell().row))] = index;
                    }
                }
                const int after = stateIndex(step.after.x, step.after.y, step.after.v);
                if (after_cost < cost_[static_cast<std::size_t>(after)]) {
                    cost_[static_cast<std::size_t>(after)] = after_cost;
                    parent_[static_cast<std::size_t>(after)] = index;
                    if (stone) {
                        queue.push_back(after);
                    } else {
                        queue.push_front(after);
                    }
                }
            }
        }
        return true;
    }

    // The fewest stones crossed to reach `flag`; none when no flight does.
    std::optional<int> costOf(Place flag) const {
        const std::uint8_t cost = flagCost_[static_cast<std::size_t>(Level::index(flag.column, flag.row))];
        return cost == kUnseen ? std::nullopt : std::optional<int>(cost);
    }

    // The stones that the flight found to `flag` crosses, in its order.
    std::vector<Place> stonesTo(const Terrain& terrain, Place flag) const {
        std::vector<std::int32_t> chain;
        for (std::int32_t at = flagFrom_[static_cast<std::size_t>(Level::index(flag.column, flag.row))]; at >= 0;
             at = parent_[static_cast<std::size_t>(at)]) {
            chain.push_back(at);
        }
        std::reverse(chain.begin(), chain.end());
        std::vector<Place> stones;
        for (std::size_t i = 1; i < chain.size(); ++i) {
            const Flight from = flightOf(chain[i - 1]);
            const Velocity velocity = kVelocities[static_cast<std::size_t>(flightOf(chain[i]).v)];
            const Place cell{cellOf(from.x + velocity.dx), cellOf(from.y + velocity.dy)};
            if (terrain.at(cell) == kStone && std::find(stones.begin(), stones.end(), cell) == stones.end()) {
                stones.push_back(cell);
            }
        }
        return stones;
    }

private:
    static constexpr std::uint8_t kUnseen = 255;

    static Flight flightOf(std::int32_t index) {
        const int v = index % kVelocityCount;
        const int place = index / kVelocityCount;
        return {kLeftmostX + place % kSpanX, kTopmostY + place / kSpanX, v, 0};
    }

    std::vector<std::uint8_t> cost_;
    std::vector<std::int32_t> parent_;
    std::array<std::uint8_t, kLevelBytes> flagCost_{};
    std::array<std::int32_t, kLevelBytes> flagFrom_{};
};

// The tour played in the model: the flags and stones as they fall. Lives
// are the check's concern, so the model's player has plenty.
Tour asPlayed(const Level& level, Tour tour) {
    Purse plenty;
    plenty.lives = 1'000'000;
    const SoloPlay play = playSolo(level, tour.keys, {}, plenty);
    tour.taken.clear();
    for (const CellEvent& flag : play.flags) {
        tour.taken.push_back({flag.cell, flag.frame});
    }
    tour.stones = play.stones;
    tour.complete = play.end == SoloPlay::End::kCompleted;
    if (tour.complete) {
        tour.keys.resize(static_cast<std::size_t>(play.frames));
        tour.keys.back() = Key::kNone;
        tour.frames = play.frames;
    } else {
        tour.frames = 0;
    }
    return tour;
}

// The stones that open the way to a walled flag, in the order to fly into them.
struct Opening {
    Place flag;
    std::vector<Place> stones;
};

// The orders in which a tour through stones goes about it.
enum class Order {
    kOpenFirst,   // each opening's stones and then its flag, then the other flags
    kFreeFirst,   // the flags open from the start, then each opening and its flag, then the rest
    kStonesFirst  // every opening's stones, then the flags
};

// Flies into the stones of each opening one after another, from the start
// each time (the flight that found them reaches its flag from the start),
// having first taken `points_wanted` points, the nearest first, for lives.
Tour openingTour(const Level& level, LegSearch& search, const std::vector<Opening>& openings, Order order,
                 Choice choice, int points_wanted) {
    Terrain terrain(level);
    Tour tour;
    TourEnd end{firstFrame(level), 1, flagCount(level)};
    int points_taken = 0;
    // Flies a leg to `target`; false when there is none or the level is done.
    const auto fly_to = [&](const Target& target) {
        auto leg = search.search(terrain, end.at, Choice::kNearest, target);
        if (!leg) {
            return false;
        }
        for (const Place flag : crossed(terrain, end.at, leg->keys)) {
            if (!(flag == leg->flag)) {
                terrain.clear(flag);
                --end.flagsLeft;
            }
        }
        if (target.kind == Target::Kind::kAnyPoint) {
            for (const Place point : crossed(terrain, end.at, leg->keys, kPoint)) {
                terrain.clear(point);
                ++points_taken;
            }
        }
        tour.keys.insert(tour.keys.end(), leg->keys.begin(), leg->keys.end());
        end.frame += static_cast<int>(leg->keys.size());
        terrain.clear(leg->flag);
        end.at = leg->end;
        if (target.kind == Target::Kind::kStone) {
            tour.keys.push_back(Key::kNone);  // the stone's frame: its key would be lost
            ++end.frame;
        } else if (target.kind != Target::Kind::kAnyPoint) {
            --end.flagsLeft;
        }
        return end.flagsLeft > 0;
    };
    const auto stop = [&] {
        tour.keys.push_back(Key::kNone);
        return asPlayed(level, std::move(tour));
    };
    while (points_taken < points_wanted) {
        if (!fly_to({Target::Kind::kAnyPoint, {}, {}})) {
            return stop();
        }
    }
    if (order == Order::kFreeFirst) {
        extendTour(terrain, search, choice, end, tour);
        if (tour.complete) {
            return asPlayed(level, std::move(tour));
        }
    }
    for (const Opening& opening : openings) {
        for (const Place stone : opening.stones) {
            if (!fly_to({Target::Kind::kStone, stone, atStart(level, 0)})) {
                return stop();
            }
        }
        if (order != Order::kStonesFirst && terrain.at(opening.flag) == kFlag &&
            !fly_to({Target::Kind::kFlag, opening.flag, {}})) {
            return stop();
        }
    }
    extendTour(terrain, search, choice, end, tour);
    return tour.complete ? asPlayed(level, std::move(tour)) : stop();
}

const Tour& mostFlags(const Tour& a, const Tour& b) { return b.taken.size() > a.taken.size() ? b : a; }

bool inLevel(int column, int row) { return column >= 1 && column <= kColumns && row >= 1 && row <= kRows; }

// A flag's pocket: the cells 8-connected to it without a stone.
std::vector<bool> pocketAround(const Terrain& terrain, Place flag) {
    std::vector<bool> pocket(static_cast<std::size_t>(kLevelBytes));
    std::vector<Place> cells{flag};
    pocket[static_cast<std::size_t>(Level::index(flag.column, flag.row))] = true;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        for (int dc = -1; dc <= 1; ++dc) {
            for (int dr = -1; dr <= 1; ++dr) {
                const Place to{cells[i].column + dc, cells[i].row + dr};
                if (!inLevel(to.column, to.row) || terrain.at(to) == kStone) {
                    continue;
                }
                auto mark = pocket[static_cast<std::size_t>(Level::index(to.column, to.row))];
                if (!mark) {
                    mark = true;
                    cells.push_back(to);
                }
            }
        }
    }
    return pocket;
}

// A stone of the wall around a flag's pocket that, once flown into, lets
// the craft in from the start, to the flag, and out of the pocket again
// without another stone (a gate on the wrong side leaves it trapped, and the
// way out costs a life). One flight of the level outside the wall finds
// where the craft meets each stone of it; from there a small flight inside
// the pocket tells the rest. None when no stone of the wall will do.
std::optional<Place> gateOf(const Terrain& terrain, const Flight& start, Place flag, Budget& budget) {
    const std::vector<bool> pocket = pocketAround(terrain, flag);
    const auto in_pocket = [&](Place cell) {
        return inLevel(cell.column, cell.row) && pocket[static_cast<std::size_t>(Level::index(cell.column, cell.row))];
    };
    struct Entry {
        Place stone;
        Flight after;
    };
    std::vector<Entry> entries;
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(kStateCount));
    std::vector<Flight> queue{start};
    seen[static_cast<std::size_t>(stateIndex(start.x, start.y, start.v))] = 1;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (!budget.spend()) {
            return std::nullopt;
        }
        for (const Key key : kChoices) {
            const Step step = move(terrain, queue[i], key);
            if (step.ground == kStone) {
                const Place stone = step.cell();
                bool walls_pocket = false;
                for (int dc = -1; dc <= 1 && !walls_pocket; ++dc) {
                    for (int dr = -1; dr <= 1 && !walls_pocket; ++dr) {
                        walls_pocket = in_pocket({stone.column + dc, stone.row + dr});
                    }
                }
                if (walls_pocket) {
                    entries.push_back({stone, step.after});
                }
                continue;
            }
            auto& mark = seen[static_cast<std::size_t>(stateIndex(step.after.x, step.after.y, step.after.v))];
            if (mark == 0) {
                mark = 1;
                queue.push_back(step.after);
            }
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return Level::index(a.stone.column, a.stone.row) < Level::index(b.stone.column, b.stone.row);
    });
    for (std::size_t first = 0; first < entries.size();) {
        const Place gate = entries[first].stone;
        std::size_t last = first;
        Terrain opened = terrain;
        opened.clear(gate);
        // The flight inside the gate and the pocket: (state, flag taken).
        std::vector<std::pair<Flight, bool>> inside;
        std::vector<std::uint8_t> been(static_cast<std::size_t>(kStateCount));
        for (; last < entries.size() && entries[last].stone == gate; ++last) {
            inside.emplace_back(entries[last].after, false);
        }
        for (std::size_t i = 0; i < inside.size(); ++i) {
            if (!budget.spend()) {
                return std::nullopt;
            }
            const auto [from, taken] = inside[i];
            for (const Key key : kChoices) {
                const Step step = move(opened, from, key);
                if (step.ground == kStone) {
                    continue;
                }
                const Place cell = step.cell();
                const bool now_taken = taken || cell == flag;
                if (!(cell == gate) && !in_pocket(cell)) {
                    if (now_taken) {
                        return gate;
                    }
                    continue;
                }
                auto& mark = been[static_cast<std::size_t>(stateIndex(step.after.x, step.after.y, step.after.v))];
                const std::uint8_t bit = now_taken ? 2 : 1;
                if ((mark & bit) == 0) {
                    mark = static_cast<std::uint8_t>(mark | bit);
                    inside.emplace_back(step.after, now_taken);
                }
            }
        }
        first = last;
    }
    return std::nullopt;
}

// The fastest flight from `start` to `flag` that passes through at most
// `most` stones as if they were gone, and those stones in its order: a
// shortcut for a tour that the countdown defeats. None when there is none.
std::optional<std::vector<Place>> shortcutTo(const Terrain& terrain, const Flight& start, Place flag, int most,
                                             Budget& budget) {
    struct Visit {
        std::int32_t parent;
        std::int16_t x;
        std::int16_t y;
        std::int16_t countdown;
        std::int16_t stone;  // the stone cell this frame came into, or -1
        std::uint8_t v;
        std::uint8_t used;
        Flight at() const { return {x, y, v, countdown}; }
    };
    const auto span = static_cast<std::size_t>(most + 1);
    std::vector<std::int16_t> best(static_cast<std::size_t>(kStateCount) * span, 0);
    const auto visit_of = [](std::int32_t parent, const Flight& at, int used, std::int16_t stone) {
        return Visit{parent,
                     static_cast<std::int16_t>(at.x),
                     static_cast<std::int16_t>(at.y),
                     static_cast<std::int16_t>(at.countdown),
                     stone,
                     static_cast<std::uint8_t>(at.v),
                     static_cast<std::uint8_t>(used)};
    };
    std::vector<Visit> visits{visit_of(-1, start, 0, -1)};
    std::vector<std::int32_t> layer{0};
    std::vector<std::int32_t> next;
    while (!layer.empty()) {
        next.clear();
        for (const std::int32_t index : layer) {
            if (!budget.spend()) {
                return std::nullopt;
            }
            const Visit visit = visits[static_cast<std::size_t>(index)];
            for (const Key key : kChoices) {
                const Flight at = visit.at();
                if (key != Key::kNone && static_cast<int>(key) == at.v) {
                    continue;
                }
                const Step step = move(terrain, at, key);
                if (step.lost) {
                    continue;
                }
                const Place cell = step.cell();
                int used = visit.used;
                std::int16_t stone = -1;
                if (step.ground == kStone && !(cell == Place{cellOf(at.x), cellOf(at.y)})) {
                    if (++used > most) {
                        continue;
                    }
                    stone = static_cast<std::int16_t>(Level::index(cell.column, cell.row));
                }
                if (cell == flag) {
                    std::vector<Place> stones;
                    if (stone >= 0) {
                        stones.push_back(cell);
                    }
                    for (std::int32_t at = index; at >= 0; at = visits[static_cast<std::size_t>(at)].parent) {
                        const int cell_index = visits[static_cast<std::size_t>(at)].stone;
                        const Place place{1 + cell_index / kRows, 1 + cell_index % kRows};
                        if (cell_index >= 0 && std::find(stones.begin(), stones.end(), place) == stones.end()) {
                            stones.push_back(place);
                        }
                    }
                    std::reverse(stones.begin(), stones.end());
                    return stones;
                }
                auto& seen =
                    best[static_cast<std::size_t>(stateIndex(step.after.x, step.after.y, step.after.v)) * span +
                         static_cast<std::size_t>(used)];
                if (step.after.countdown <= seen) {
                    continue;
                }
                seen = static_cast<std::int16_t>(step.after.countdown);
                visits.push_back(visit_of(index, step.after, used, stone));
                next.push_back(static_cast<std::int32_t>(visits.size() - 1));
            }
        }
        layer.swap(next);
    }
    return std::nullopt;
}

}  // namespace

std::vector<Place> unreachableFlags(const Level& level) {
    const Terrain terrain(level);
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(kStateCount));
    std::array<bool, kLevelBytes> touched{};
    int untouched = flagCount(level);
    std::vector<Flight> queue{firstFrame(level)};
    seen[static_cast<std::size_t>(stateIndex(queue[0].x, queue[0].y, queue[0].v))] = 1;
    // Done once every flag is touched: the rest of the level changes nothing.
    for (std::size_t i = 0; i < queue.size() && untouched > 0; ++i) {
        const Flight from = queue[i];
        for (const Key key : kChoices) {
            const auto step = fly(terrain, from, key, false);
            if (!step) {
                continue;
            }
            if (step->ground == kFlag) {
                bool& flag = touched[static_cast<std::size_t>(Level::index(step->cell().column, step->cell().row))];
                untouched -= flag ? 0 : 1;
                flag = true;
            }
            auto& mark = seen[static_cast<std::size_t>(stateIndex(step->after.x, step->after.y, step->after.v))];
            if (mark == 0) {
                mark = 1;
                queue.push_back(step->after);
            }
        }
    }
    std::vector<Place> walled_in;
    for (const Place flag : cellsOf(level, kFlag)) {
        if (!touched[static_cast<std::size_t>(Level::index(flag.column, flag.row))]) {
            walled_in.push_back(flag);
        }
    }
    return walled_in;
}

int walkStones(const Level& level) {
    const Place start = startCells(level).back();
    constexpr int kUnseen = kLevelBytes + 1;
    std::array<int, kLevelBytes> cost{};
    cost.fill(kUnseen);
    cost[static_cast<std::size_t>(Level::index(start.column, start.row))] = 0;
    std::deque<Place> queue{start};
    while (!queue.empty()) {
        const Place from = queue.front();
        queue.pop_front();
        const int here = cost[static_cast<std::size_t>(Level::index(from.column, from.row))];
        for (int dc = -1; dc <= 1; ++dc) {
            for (int dr = -1; dr <= 1; ++dr) {
                const Place to{from.column + dc, from.row + dr};
                if (to.column < 1 || to.column > kColumns || to.row < 1 || to.row > kRows) {
                    continue;
                }
                const bool stone = level.at(to.column, to.row) == kStone;
                const int there = here + (stone ? 1 : 0);
                int& best = cost[static_cast<std::size_t>(Level::index(to.column, to.row))];
                if (there < best) {
                    best = there;
                    if (stone) {
                        queue.push_back(to);
                    } else {
                        queue.push_front(to);
                    }
                }
            }
        }
    }
    int most = 0;
    for (const Place flag : cellsOf(level, kFlag)) {
        most = std::max(most, cost[static_cast<std::size_t>(Level::index(flag.column, flag.row))]);
    }
    return most;
}

namespace {

// The cells 8-connected to `from` without crossing a stone: a pocket.
std::vector<int> pocketOf(const Level& level, Place from, std::vector<int>& pocket_of, int number) {
    std::vector<int> cells{Level::index(from.column, from.row)};
    pocket_of[static_cast<std::size_t>(cells[0])] = number;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int column = 1 + cells[i] / kRows;
        const int row = 1 + cells[i] % kRows;
        for (int dc = -1; dc <= 1; ++dc) {
            for (int dr = -1; dr <= 1; ++dr) {
                const int c = column + dc;
                const int r = row + dr;
                if (c < 1 || c > kColumns || r < 1 || r > kRows || level.at(c, r) == kStone) {
                    continue;
                }
                int& mark = pocket_of[static_cast<std::size_t>(Level::index(c, r))];
                if (mark < 0) {
                    mark = number;
                    cells.push_back(Level::index(c, r));
                }
            }
        }
    }
    return cells;
}

}  // namespace

int pocketStones(const Level& level) {
    std::vector<int> pocket_of(static_cast<std::size_t>(kLevelBytes), -1);
    pocketOf(level, startCells(level).back(), pocket_of, 0);
    // Each pocket with a flag, away from the start's, and the stones around it.
    std::vector<std::vector<int>> walls;
    for (const Place flag : cellsOf(level, kFlag)) {
        if (pocket_of[static_cast<std::size_t>(Level::index(flag.column, flag.row))] >= 0) {
            continue;
        }
        const int number = static_cast<int>(walls.size()) + 1;
        std::vector<int> wall;
        for (const int cell : pocketOf(level, flag, pocket_of, number)) {
            const int column = 1 + cell / kRows;
            const int row = 1 + cell % kRows;
            for (int dc = -1; dc <= 1; ++dc) {
                for (int dr = -1; dr <= 1; ++dr) {
                    const int c = column + dc;
                    const int r = row + dr;
                    if (c >= 1 && c <= kColumns && r >= 1 && r <= kRows && level.at(c, r) == kStone) {
                        wall.push_back(Level::index(c, r));
                    }
                }
            }
        }
        std::sort(wall.begin(), wall.end());
        wall.erase(std::unique(wall.begin(), wall.end()), wall.end());
        walls.push_back(std::move(wall));
    }
    // Walls that share no stone, the smallest first: any set of them counts.
    std::sort(walls.begin(), walls.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    std::vector<bool> used(static_cast<std::size_t>(kLevelBytes));
    int disjoint = 0;
    for (const auto& wall : walls) {
        if (std::none_of(wall.begin(), wall.end(), [&](int cell) { return used[static_cast<std::size_t>(cell)]; })) {
            ++disjoint;
            for (const int cell : wall) {
                used[static_cast<std::size_t>(cell)] = true;
            }
        }
    }
    return disjoint;
}

int leastStones(const Level& level) { return std::max(walkStones(level), pocketStones(level)); }

namespace {

// The walls to open: each time around the nearest walled flag, the stones
// of the flight from the start that crosses the fewest, cleared before the
// next. False when the budget ran out.
bool wallOpenings(const Level& level, const std::vector<Place>& open_flags, StoneCrossing& crossing, Budget& budget,
                  std::vector<Opening>& openings) {
    Terrain terrain(level);
    for (;;) {
        std::optional<Place> nearest_walled;
        int fewest = 0;
        for (const Place flag : open_flags) {
            const int cost = crossing.costOf(flag).value_or(0);
            if (cost > 0 && (!nearest_walled || cost < fewest)) {
                nearest_walled = flag;
                fewest = cost;
            }
        }
        if (!nearest_walled) {
            return true;
        }
        openings.push_back({*nearest_walled, crossing.stonesTo(terrain, *nearest_walled)});
        if (openings.back().stones.empty()) {
            return true;  // cannot be: a flight that crosses stones names them
        }
        for (const Place stone : openings.back().stones) {
            terrain.clear(stone);
        }
        if (!crossing.search(terrain, firstFrame(level), budget)) {
            return false;
        }
    }
}

// The same flags, each through a gate in its own wall that lets the craft
// out again, where one stone opens it; none unless every opening has one.
std::vector<Opening> gateOpenings(const Level& level, const std::vector<Opening>& walls, Budget& budget) {
    Terrain gated(level);
    std::vector<Opening> gates;
    for (const Opening& opening : walls) {
        const auto gate =
            opening.stones.size() == 1 ? gateOf(gated, firstFrame(level), opening.flag, budget) : std::nullopt;
        if (!gate) {
            return {};
        }
        gated.clear(*gate);
        gates.push_back({opening.flag, {*gate}});
    }
    return gates;
}

// Shortcuts: the fastest flights to the flags that the best attempt did not
// take, through at most `most` stones; each stone listed once.
std::vector<Opening> shortcutOpenings(const Level& level, const std::vector<Place>& open_flags, const Tour& attempt,
                                      int most, Budget& budget) {
    std::vector<Opening> shortcuts;
    std::vector<Place> listed;
    const Terrain whole(level);
    for (const Place flag : open_flags) {
        if (std::any_of(attempt.taken.begin(), attempt.taken.end(),
                        [&](const FlagTaken& taken) { return taken.flag == flag; })) {
            continue;
        }
        const auto stones = shortcutTo(whole, firstFrame(level), flag, most, budget);
        if (!stones) {
            continue;
        }
        Opening opening{flag, {}};
        for (const Place stone : *stones) {
            if (std::find(listed.begin(), listed.end(), stone) == listed.end()) {
                listed.push_back(stone);
                opening.stones.push_back(stone);
            }
        }
        shortcuts.push_back(opening);
    }
    return listed.empty() ? std::vector<Opening>{} : shortcuts;
}

// Whether player 1, starting with `purse`, takes every flag by `tour`.
bool survives(const Level& level, const Tour& tour, const Purse& purse) {
    return tour.complete && playSolo(level, tour.keys, {}, purse).end == SoloPlay::End::kCompleted;
}

// Whether `a` is a better tour than `b`: complete, survived, through fewer
// stones, shorter, in that order.
bool betterTour(const Level& level, const Purse& purse, const Tour& a, const Tour& b) {
    if (a.complete != b.complete) {
        return a.complete;
    }
    if (!a.complete) {
        return a.taken.size() > b.taken.size();
    }
    const bool a_survives = survives(level, a, purse);
    if (a_survives != survives(level, b, purse)) {
        return a_survives;
    }
    return a.stones.size() < b.stones.size() || (a.stones.size() == b.stones.size() && a.frames < b.frames);
}

// The best tour through `openings` in every order; when player 1 has too few
// lives for its stones, one that first takes the points that make them up.
Tour bestOpening(const Level& level, const Purse& purse, LegSearch& search, Budget& budget,
                 const std::vector<Opening>& openings) {
    const auto every_order = [&](int points_wanted) {
        Tour best;
        for (const Order order : {Order::kOpenFirst, Order::kFreeFirst, Order::kStonesFirst}) {
            for (const Choice choice : {Choice::kNearest, Choice::kMostTime}) {
                if (budget.spent()) {
                    return best;
                }
                Tour tour = openingTour(level, search, openings, order, choice, points_wanted);
                if (betterTour(level, purse, tour, best)) {
                    best = std::move(tour);
                }
            }
        }
        return best;
    };
    Tour opened = every_order(0);
    if (opened.complete && !survives(level, opened, purse)) {
        const int wanted = kPointsPerLife * (static_cast<int>(opened.stones.size()) - purse.lives + 1) - purse.bonus;
        if (wanted > 0 && wanted <= cellCount(level, kPoint)) {
            Tour rich = every_order(wanted);
            if (survives(level, rich, purse)) {
                return rich;
            }
        }
    }
    return opened;
}

}  // namespace

TourSearch searchTour(const Level& level, const Purse& purse, std::size_t state_budget) {
    Budget budget(state_budget);
    LegSearch search(budget);
    TourSearch result;
    result.fewestStones = leastStones(level);
    const auto finish = [&](Tour tour) {
        result.tour = std::move(tour);
        result.outOfBudget = budget.spent();
        result.states = budget.used();
        return result;
    };
    Tour nearest = tourBy(level, search, Choice::kNearest);
    if (nearest.complete) {
        return finish(std::move(nearest));
    }
    Tour most_time = tourBy(level, search, Choice::kMostTime);
    if (most_time.complete) {
        return finish(std::move(most_time));
    }
    Tour best = mostFlags(nearest, most_time);

    // The flags that some flight reaches, through stones if need be.
    StoneCrossing crossing;
    if (!crossing.search(Terrain(level), firstFrame(level), budget)) {
        return finish(std::move(best));
    }
    std::vector<Place> open_flags;
    // A stone that a flight enters twice counts twice here: a guide to the
    // walls to open, not a bound.
    int most_crossed = 0;
    for (const Place flag : cellsOf(level, kFlag)) {
        const auto cost = crossing.costOf(flag);
        if (!cost) {
            result.noRoute.push_back(flag);
            continue;
        }
        most_crossed = std::max(most_crossed, *cost);
        open_flags.push_back(flag);
    }
    std::vector<std::vector<Opening>> tries;
    if (most_crossed > 0) {
        std::vector<Opening> walls;
        if (!wallOpenings(level, open_flags, crossing, budget, walls)) {
            return finish(std::move(best));
        }
        tries.push_back(walls);
        if (auto gates = gateOpenings(level, walls, budget); !gates.empty()) {
            tries.push_back(std::move(gates));
        }
    }
    const int spare = std::min(mostLives(level, purse) - 1, kMostShortcutStones);
    for (int most = 1; most <= spare && !budget.spent(); ++most) {
        if (auto shortcuts = shortcutOpenings(level, open_flags, best, most, budget); !shortcuts.empty()) {
            tries.push_back(std::move(shortcuts));
        }
    }
    Tour opened;
    for (const auto& openings : tries) {
        if (budget.spent()) {
            break;
        }
        Tour tour = bestOpening(level, purse, search, budget, openings);
        if (betterTour(level, purse, tour, opened)) {
            opened = std::move(tour);
        }
        // No tour flies into fewer stones than the bound.
        if (survives(level, opened, purse) && static_cast<int>(opened.stones.size()) <= result.fewestStones) {
            break;
        }
    }
    return finish(opened.complete ? std::move(opened) : mostFlags(best, opened));
}

}  // namespace quendrafel::maker
