// What reading huge files costs: the peak memory (resident set) and the time
// of a game over a 1 GB LEV.INI and over a 1 GB level file, and of the maker's
// check and show over the same files. The files are sparse (all zero bytes),
// so they take no disk. Each runs once; the figures are the counters.
//   build/release/bench/quendrafel_bench --benchmark_filter=GameFiles
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "flow/flow.hpp"
#include "hosts/headless_host.hpp"
#include "services/pc_keys.hpp"
#include "services/services.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/level_check.hpp"
#include "tools/maker/level_map.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quendrafel;

constexpr std::uintmax_t kHugeBytes = std::uintmax_t{1} << 30;

// Starts the peak over from the memory in use now, where the system allows it.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return -1;
}

// A scratch folder, the current one while it lives, with a level list, or a
// one-name list and a huge level file.
class HugeFolder {
public:
    explicit HugeFolder(bool huge_list) : previous_(fs::current_path()) {
        std::string pattern = (fs::temp_directory_path() / "quendrafel-huge-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder");
        }
        path_ = pattern;
        fs::current_path(path_);
        for (const char* name : {"OBJ.SPR", "STEIN.SPR", "FAHNE.SPR", "POINT.SPR", "LAND.SPR"}) {
            std::ofstream(name) << std::string(400, '\1');
        }
        if (huge_list) {
            std::ofstream("LEV.INI").close();
            fs::resize_file("LEV.INI", kHugeBytes);
        } else {
            std::ofstream("LEV.INI") << "BIG.LEV\r\n";
            std::ofstream("BIG.LEV").close();
            fs::resize_file("BIG.LEV", kHugeBytes);
        }
    }
    ~HugeFolder() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(path_, ignored);
    }
    HugeFolder(const HugeFolder&) = delete;
    HugeFolder& operator=(const HugeFolder&) = delete;

private:
    fs::path path_;
    fs::path previous_;
};

// The whole game, every key wait answered, until it stops.
std::string playToTheEnd() {
    HeadlessHost host;
    for (int wait = 0; wait < 5; ++wait) {
        host.pressAtTick(0, characterKey(' '));
    }
    useHost(host);
    try {
        runGame();
    } catch (const ProgramEnd& end) {
        return end.report;
    }
    return "(returned)";
}

void reportPeak(benchmark::State& state, const std::string& outcome) {
    state.counters["peak_MB"] = peakMegabytes();
    state.SetLabel(outcome);
}

// The game's peak memory over a whole game in a huge folder.
void playHugeFolder(benchmark::State& state, bool huge_list) {
    HugeFolder folder(huge_list);
    std::string outcome;
    for (auto _ : state) {
        resetPeak();
        outcome = playToTheEnd();
    }
    reportPeak(state, outcome);
}

void GameFilesHugeList(benchmark::State& state) { playHugeFolder(state, true); }
BENCHMARK(GameFilesHugeList)->Iterations(1)->Unit(benchmark::kMillisecond);

void GameFilesHugeLevel(benchmark::State& state) { playHugeFolder(state, false); }
BENCHMARK(GameFilesHugeLevel)->Iterations(1)->Unit(benchmark::kMillisecond);

void GameFilesHugeListInMakerCheck(benchmark::State& state) {
    HugeFolder folder(true);
    std::size_t levels = 0;
    for (auto _ : state) {
        resetPeak();
        const auto list = maker::checkLevelList("LEV.INI");
        levels = list ? list->entries.size() : 0;
    }
    reportPeak(state, std::to_string(levels) + " level");
}
BENCHMARK(GameFilesHugeListInMakerCheck)->Iterations(1)->Unit(benchmark::kMillisecond);

void GameFilesHugeLevelInMakerShow(benchmark::State& state) {
    HugeFolder folder(false);
    std::size_t shown = 0;
    for (auto _ : state) {
        resetPeak();
        const maker::GameFile file = maker::readFileAt("BIG.LEV", maker::kLevelBytes);
        shown = maker::showLevelFile(file.bytes, file.size).size();
    }
    reportPeak(state, std::to_string(shown) + " characters shown");
}
BENCHMARK(GameFilesHugeLevelInMakerShow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
