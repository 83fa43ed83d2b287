// How fast the game itself runs on the headless host, where every wait
// passes at once: frames of a level, and start-up to the first intermission.
#include <benchmark/benchmark.h>

#include "bench/bench_level.hpp"
#include "flow/flow.hpp"
#include "hosts/headless_host.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "storage/scratch_folder.hpp"

namespace {

using namespace quendrafel;

// A scratch folder with the bench level and a list of 110 names.
class BenchFolder {
public:
    BenchFolder() {
        scratch_.enter();
        bench::writeBenchFiles(scratch_.path(), kMostLevels);
    }

private:
    ScratchFolder scratch_{"bench"};
};

void GameRunLevelFrames(benchmark::State& state) {
    BenchFolder folder;
    HeadlessHost host;
    bench::buildBenchLevel(host);
    for (auto _ : state) {
        bench::startBenchFrames(host);
        try {
            runLevel();
        } catch (const ProgramEnd&) {
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bench::kBenchFrames));
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * bench::kBenchFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(GameRunLevelFrames)->Unit(benchmark::kMillisecond);

void GameStartUpToFirstIntermission(benchmark::State& state) {
    BenchFolder folder;
    for (auto _ : state) {
        HeadlessHost host;  // no keys: the intermission's key wait stops the run
        useHost(host);
        try {
            runGame();
        } catch (const HeadlessStall&) {
        }
        benchmark::DoNotOptimize(gameState.levelCount);
    }
}
BENCHMARK(GameStartUpToFirstIntermission)->Unit(benchmark::kMicrosecond);

}  // namespace
