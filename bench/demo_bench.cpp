// Replaying demos headless, as quendrafel-maker replay does: the whole
// campaign's tours, in frames a second, and the size of their demo.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "storage/demo_file.hpp"
#include "storage/scratch_folder.hpp"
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
    for ([[maybe_unused]] auto _ : state) {
        const auto result = quendrafel::maker::replayDemo(*parsed.demo, kCorpus.parent_path() / "game", false);
        if (!result.asRecorded) {
            state.SkipWithError(result.verdict.c_str());
            return;
        }
        frames += result.frames;
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    // Whole frames a replay.
    state.counters["frames"] = static_cast<double>(frames / state.iterations());  // NOLINT(bugprone-integer-division)
    state.counters["demo_bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(GameDemoReplayOfCampaignTours)->Unit(benchmark::kMillisecond);

// One checkpoint of a recording: the demo so far written whole to its file,
// flushed to the disk, in place of the one before. A long level's demo:
// 150 s of play (1,500 frames, two reads each) with 5,742 keys; and ten
// times that. A recording writes one every few seconds of play.
void GameDemoCheckpointWrite(benchmark::State& state) {
    const quendrafel::ScratchFolder scratch("bench");
    quendrafel::DemoRecordingFile file((scratch.path() / "GAME.QDM").string());
    quendrafel::Demo demo;
    demo.files = {{"LEV.INI", false, 1}, {"OBJ.SPR", false, 2}, {"LEVEL01.LEV", false, 3}};
    const std::int64_t keys = state.range(0);
    for (std::int64_t i = 0; i < keys; ++i) {
        const auto read = static_cast<std::uint64_t>(i * 3000 / 5742 + 1);
        demo.reads.push_back({read, {quendrafel::scanKey(i % 2 == 0 ? quendrafel::kScanLeft : quendrafel::kScanUp)}});
    }
    demo.end = quendrafel::DemoEnd{quendrafel::EndReason::Closed, 0, demo.reads.back().read + 1, true, 1};
    if (const std::string error = file.start(demo, true); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        if (const std::string error = file.save(demo); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["demo_bytes"] = static_cast<double>(quendrafel::writeDemo(demo).size());
}
BENCHMARK(GameDemoCheckpointWrite)->Arg(5742)->Arg(57420)->Unit(benchmark::kMicrosecond);

// Reading demos of 10^3 to 10^6 lines, each kind of line that must be told
// apart from all before it: time per line stays flat when reading is linear.
enum class DemoLines { Files, Options, Keys };

// Every generated line differs from the others of its kind through i. For 1000 key lines the ticks
// run from 1 to 1000 and the end line stands at 1001, so ticks rise strictly to the end.
std::string demoOf(DemoLines kind, std::int64_t lines) {
    std::string text = "quendrafel-demo 1\n";
    for (std::int64_t i = 0; i < lines; ++i) {
        const std::string n = std::to_string(i);
        switch (kind) {
            case DemoLines::Files:
                text += "file 0123456789abcdef L" + n + ".LEV\n";
                break;
            case DemoLines::Options:
                text += "option o" + n + "\n";
                break;
            case DemoLines::Keys:
                text += std::to_string(i + 1) + " up\n";
                break;
        }
    }
    return text + "end escape " + std::to_string(lines + 1) + "\n";
}

void GameDemoReading(benchmark::State& state, DemoLines kind) {
    const std::string text = demoOf(kind, state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        const quendrafel::DemoParse parsed = quendrafel::parseDemo(text);
        if (!parsed.demo) {
            state.SkipWithError(parsed.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(parsed.demo);
    }
    state.SetComplexityN(state.range(0));
    state.counters["demo_bytes"] = static_cast<double>(text.size());
}
BENCHMARK_CAPTURE(GameDemoReading, files, DemoLines::Files)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GameDemoReading, options, DemoLines::Options)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GameDemoReading, keys, DemoLines::Keys)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
