// quendrafel-maker check's search: the shipped campaign, checked and flown
// as one game, and levels whose flags are walled in by stones. Counters: the
// states the search visits and the lives its tours lose.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/whole_file.hpp"
#include "tools/maker/check_printing.hpp"
#include "tools/maker/level_check.hpp"

namespace {

namespace fs = std::filesystem;
namespace maker = quendrafel::maker;

// Two benchmarks time maker::checkLevel on levels that are read and built before the timed loop
// starts, so file reading stays out of the figures. The campaign benchmark checks every listed
// level, collects the reports as list entries and hands them to flyCampaign; the walled one checks
// a single fixture picked by the benchmark's argument. The results of the last pass outlive the
// loop and feed the counters and the label.
const fs::path kData = QUENDRAFEL_CAMPAIGN_DATA;
const fs::path kFixtures = QUENDRAFEL_MAKER_FIXTURES;

maker::Level levelOf(const fs::path& map) {
    const auto text = quendrafel::readWholeFile(map);
    if (!text) {
        throw std::runtime_error("cannot read " + map.string());
    }
    return maker::levelFromBytes(maker::buildLevelFile(*text, map.string()));
}

// An unreadable campaign.txt counts as empty text and gives no levels, while an unreadable map
// named in it throws from levelOf. Empty lines and lines that start with # are skipped.
std::vector<maker::Level> campaignLevels() {
    std::vector<maker::Level> levels;
    std::istringstream lines(quendrafel::readWholeFile(kData / "campaign.txt").value_or(""));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') {
            levels.push_back(levelOf(kData / "levels" / line));
        }
    }
    return levels;
}

void GameCheckOfCampaign(benchmark::State& state) {
    const auto levels = campaignLevels();
    double states = 0;
    double most_states = 0;
    maker::CampaignFlight flight;
    for ([[maybe_unused]] auto _ : state) {
        std::vector<maker::ListEntry> entries;
        // Reset on each pass, so the counters describe one pass however many iterations run.
        states = 0;
        most_states = 0;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            maker::ListEntry entry;
            entry.number = static_cast<int>(i) + 1;
            entry.level = levels[i];
            // Just the level at index 0, entry number 1, is checked as kFirst.
            entry.report = maker::checkLevel(levels[i], i == 0 ? maker::Position::kFirst : maker::Position::kLater);
            states += static_cast<double>(entry.report.states);
            most_states = std::max(most_states, static_cast<double>(entry.report.states));
            entries.push_back(std::move(entry));
        }
        // Flown inside the timed loop once all entries are gathered, so its time is part of the
        // figure.
        flight = maker::flyCampaign(entries, false);
        benchmark::DoNotOptimize(flight);
    }
    if (!flight.winnable) {
        state.SkipWithError(("the campaign is not won: " + flight.why).c_str());
        return;
    }
    state.counters["levels"] = static_cast<double>(levels.size());
    state.counters["states"] = states;
    state.counters["most_states_a_level"] = most_states;
    state.counters["lives_lost"] = flight.livesLost;
}
BENCHMARK(GameCheckOfCampaign)->Unit(benchmark::kMillisecond);

// The benchmark's argument indexes this table. Its range ends at std::size - 1, here 0 to 5, so an
// added name gets its own run.
const char* const kWalledLevels[] = {
    "one_wall.txt",       "two_walls.txt", "three_walls.txt", "three_walls_points.txt", "three_walls_points_aside.txt",
    "walled_and_free.txt"};

void GameCheckOfStoneWalledLevels(benchmark::State& state) {
    const char* name = kWalledLevels[state.range(0)];
    const maker::Level level = levelOf(kFixtures / name);
    maker::LevelReport report;
    for ([[maybe_unused]] auto _ : state) {
        report = maker::checkLevel(level, maker::Position::kFirst);
        benchmark::DoNotOptimize(report);
    }
    state.SetLabel(std::string(name) + ": " + maker::verdictLine(report));
    state.counters["states"] = static_cast<double>(report.states);
    state.counters["lives_lost"] = report.livesLost;
}
BENCHMARK(GameCheckOfStoneWalledLevels)->DenseRange(0, std::size(kWalledLevels) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
