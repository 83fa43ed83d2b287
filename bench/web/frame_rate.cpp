// Frames per second of runLevel on the headless host, where every wait passes
// at once: the same program natively and as WebAssembly under node, so that
// bench/web/figures.sh can set the two side by side.
//   frame_rate [SECONDS]   prints "frames_per_s N"
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench/bench_level.hpp"
#include "hosts/headless_host.hpp"
#include "services/services.hpp"

#if defined(QUENDRAFEL_WITH_WEB_HOST)
#include "hosts/web_host.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using namespace quendrafel;

// The native benchmark's level, in a scratch folder of its own.
fs::path makeFolder() {
    std::string pattern = (fs::temp_directory_path() / "quendrafel-frames-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    const fs::path folder = pattern;
    bench::writeBenchFiles(folder, 1);
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
#if defined(QUENDRAFEL_WITH_WEB_HOST)
    // Never true: the web host is linked in, so the game's code is built
    // (and instrumented for its waits) exactly as in the page.
    if (argc > 99) {
        WebHost web;
        useHost(web);
    }
#endif
    const fs::path folder = makeFolder();
    fs::current_path(folder);
    HeadlessHost host;
    bench::buildBenchLevel(host);
    std::uint64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::duration<double> elapsed{};
    do {
        bench::startBenchFrames(host);
        try {
            runLevel();
        } catch (const ProgramEnd&) {
        }
        frames += bench::kBenchFrames;
        elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed.count() < seconds);
    std::printf("frames_per_s %.0f\n", static_cast<double>(frames) / elapsed.count());
    std::error_code ignored;
    fs::current_path(folder.parent_path(), ignored);
    fs::remove_all(folder, ignored);
    return 0;
}
