// The maker's check of one level, through its public entry with a small
// state budget: a level of arbitrary bytes, player 1's lives and points at
// its start and the budget come from the input. What check claims must hold
// when the tour is flown again frame by frame: a level called completable
// is completed by its tour, through as many stones as it says (none when it
// says none), never fewer than the proven least; a flag proven beyond reach
// is never taken; and the report prints.
//
// The input: one byte of lives (1 to 4), one of points (0 to 24), one of
// budget (1 to 64 thousand states), then the level file.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_support.hpp"
#include "tools/maker/check_printing.hpp"
#include "tools/maker/level_check.hpp"
#include "tools/maker/route_search.hpp"

namespace {

using namespace quendrafel::maker;
using quendrafel::fuzz::fail;

std::string verdictOf(const LevelReport& report) { return verdictText(report.verdict); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    Purse purse;
    purse.lives = 1 + data[0] % 4;
    purse.points = data[1] % 25;
    purse.bonus = purse.points;
    const std::size_t budget = (1 + static_cast<std::size_t>(data[2] % 64)) * 1000;
    const Level level = levelFromBytes(quendrafel::fuzz::bytesOf(data + 3, size - 3));

    Arrival arrival;
    arrival.purse = purse;
    arrival.richest = purse;
    const LevelReport report = checkLevel(level, Position::kFirst, arrival, budget);
    const bool completable = report.verdict == Verdict::kCompletable || report.verdict == Verdict::kCompletableAtCost;
    if (completable) {
        if (!report.tour || !report.tour->complete) {
            fail(verdictOf(report) + " without a complete tour");
        }
        const SoloPlay flown = playSolo(level, report.tour->keys, {}, purse);
        if (flown.end != SoloPlay::End::kCompleted || flown.flagsTaken != flagCount(level)) {
            fail(verdictOf(report) + ", but its tour flown again takes " + std::to_string(flown.flagsTaken) + " of " +
                 std::to_string(flagCount(level)) + " flags");
        }
        if (flown.stonesHit != report.livesLost ||
            (report.verdict == Verdict::kCompletable) != (report.livesLost == 0)) {
            fail(verdictOf(report) + " at " + std::to_string(report.livesLost) + " lives, but its tour flies into " +
                 std::to_string(flown.stonesHit) + " stones");
        }
        if (report.livesLost < report.fewestStones) {
            fail("a tour through " + std::to_string(report.livesLost) + " stones, below the proven least of " +
                 std::to_string(report.fewestStones));
        }
        if (report.beyondReach) {
            fail(verdictOf(report) + ", yet a flag is proven beyond reach");
        }
    }
    if (report.verdict == Verdict::kNotCompletable && report.tour && report.tour->complete && !report.beyondReach &&
        report.fewestStones < purse.lives) {
        // Not completable needs a proof: no route, or more stones than lives.
        const SoloPlay flown = playSolo(level, report.tour->keys, {}, purse);
        if (flown.end == SoloPlay::End::kCompleted) {
            fail("called not completable, though its own tour completes it");
        }
    }
    if (formatLevelReport(report, true).empty() || verdictLine(report).empty()) {
        fail("an empty report");
    }

    // The search on its own, at the same budget; it needs a start cell.
    if (startCells(level).empty()) {
        return 0;
    }
    const TourSearch search = searchTour(level, purse, budget);
    if (search.tour.complete) {
        const SoloPlay flown = playSolo(level, search.tour.keys, {}, purse);
        if (flown.end != SoloPlay::End::kCompleted) {
            fail("searchTour's complete tour does not complete the level when flown again");
        }
        if (!search.noRoute.empty()) {
            fail("a complete tour, yet flags with no route");
        }
        if (static_cast<int>(search.tour.stones.size()) < search.fewestStones) {
            fail("searchTour's tour through fewer stones than its proven least");
        }
    }
    return 0;
}
