// What one frame asks of the services most: the status line, saving and
// restoring the background under a craft, and number texts.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "hosts/headless_host.hpp"
#include "services/services.hpp"
#include "storage/scratch_folder.hpp"

namespace {

using namespace quendrafel;

// The services want a host even where nothing waits.
void useBenchHost() {
    static HeadlessHost bench_host;
    useHost(bench_host);
    setGraphicsMode();
}

// The status line as a frame of a level writes it: 56 characters on row 1.
void ServicesStatusLine(benchmark::State& state) {
    useBenchHost();
    const std::string line =
        "Pelmarokvendist Quendrafel     Objects: " + numberText(7) + ' ' + numberText(2999) + "        ";
    if (line.size() != 56) {
        state.SkipWithError("the status line is not 56 characters long");
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        setTextCursor(1, 1);
        printText(line);
        endLine();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(screen.bits.data());
}
BENCHMARK(ServicesStatusLine);

// A craft's background, 21 x 21 at an x that is not on a byte border, taken
// and put back as a frame does it.
void ServicesCaptureAndDraw(benchmark::State& state) {
    useBenchHost();
    drawBox(90, 90, 140, 140, 1);
    drawBox(100, 95, 115, 130, 0);
    Image background;
    for ([[maybe_unused]] auto _ : state) {
        background = captureImage(101, 103, 121, 123);
        drawImage(101, 103, background, DrawMode::Overwrite);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(background.rows().data());
}
BENCHMARK(ServicesCaptureAndDraw);

void ServicesNumberText(benchmark::State& state, float value) {
    for ([[maybe_unused]] auto _ : state) {
        std::string text = numberText(value);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK_CAPTURE(ServicesNumberText, countdown_2999, 2999.0F);
BENCHMARK_CAPTURE(ServicesNumberText, flags_7, 7.0F);
BENCHMARK_CAPTURE(ServicesNumberText, fraction_one_third, 1.0F / 3.0F);
BENCHMARK_CAPTURE(ServicesNumberText, fraction_12_5, 12.5F);

// Opening a file by a name whose case differs from the file's, in a folder
// of range(0) such files: the folder is listed at the first open only.
void ServicesOpenByNameInAFolderOf(benchmark::State& state) {
    ScratchFolder scratch{"bench-open"};
    scratch.enter();
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        std::ofstream("Level" + std::to_string(i) + ".lev");
    }
    useBenchHost();
    const std::string name = "LEVEL" + std::to_string(count / 2) + ".LEV";
    for ([[maybe_unused]] auto _ : state) {
        openByteFile(name);
        closeFile();
    }
}
BENCHMARK(ServicesOpenByNameInAFolderOf)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
