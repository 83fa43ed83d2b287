// Replaying demos headless, as quendrafel-maker replay does: the whole
// campaign's tours, in frames a second, and the size of their demo.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>

#include "storage/demo_file.hpp"
#include "tools/maker/replay.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = QUENDRAFEL_DEMO_CORPUS;

void GameDemoReplayOfCampaignTours(benchmark::State& state) {
    const std::string path = (kCorpus / "campaign-tours.qdm").string();
    const quendrafel::DemoParse parsed = quendrafel::readDemoFile(path);
    if (!parsed.demo) {
        state.SkipWithError(("campaign-tours.qdm: " + parsed.error).c_str());
        return;
    }
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const auto result = quendrafel::maker::replayDemo(*parsed.demo, kCorpus.parent_path() / "game", false);
        if (!result.asRecorded) {
            state.SkipWithError(result.verdict.c_str());
            return;
        }
        frames += result.frames;
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(frames / state.iterations());
    state.counters["demo_bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(GameDemoReplayOfCampaignTours)->Unit(benchmark::kMillisecond);

}  // namespace
