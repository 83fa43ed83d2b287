// How fast the game itself runs on the headless host, where every wait
// passes at once: frames of a level, and start-up to the first intermission.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/flow.hpp"
#include "game/game_state.hpp"
#include "game/levels.hpp"
#include "game/playfield.hpp"
#include "game/sprites.hpp"
#include "hosts/headless_host.hpp"
#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "services/scratch_folder.hpp"
#include "services/services.hpp"
#include "services/ticks.hpp"

namespace {

using namespace quendrafel;

// A scratch folder with five sprites, a level whose only flag is out of reach
// of craft that never move, and a list of 110 names.
class BenchFolder {
public:
    BenchFolder() {
        scratch_.enter();
        for (const char* name : {"OBJ.SPR", "STEIN.SPR", "FAHNE.SPR", "POINT.SPR", "LAND.SPR"}) {
            std::string sprite(400, '\0');
            for (std::size_t i = 0; i < sprite.size(); ++i) {
                sprite[i] = static_cast<char>((i * 7 + name[0]) % 3 == 0);
            }
            write(name, sprite);
        }
        std::string level(540, '\0');
        level[(15 - 1) * 18 + (9 - 1)] = 5;   // start at column 15, row 9
        level[(30 - 1) * 18 + (18 - 1)] = 2;  // the flag in the far corner
        level[(3 - 1) * 18 + (3 - 1)] = 1;
        write("LEVEL.LEV", level);
        std::string list;
        for (int i = 0; i < kMostLevels; ++i) {
            list += "LEVEL.LEV\r\n";
        }
        write("LEV.INI", list);
    }

private:
    void write(const char* name, const std::string& bytes) const {
        std::ofstream(scratch_.path() / name, std::ios::binary) << bytes;
    }

    ScratchFolder scratch_{"bench"};
};

void GameRunLevelFrames(benchmark::State& state) {
    BenchFolder folder;
    HeadlessHost host;
    host.setTimeLimit_us(UINT64_MAX);  // the virtual clock runs for days here
    useHost(host);
    setGraphicsMode();
    createPlayfield();
    buildSpriteImages();
    resetToProgramStart();
    levelFiles(1) = "LEVEL.LEV";
    gameState.level = 1;
    buildLevel();
    // A level lasts at most 3000 frames; each run plays 2000 and is then
    // stopped as a closed window stops it.
    constexpr std::uint64_t kFrames = 2000;
    for (auto _ : state) {
        gameState.countdown = 3000;
        host.closeWindowAtTick(currentTick() + 2 * kFrames);
        try {
            runLevel();
        } catch (const ProgramEnd&) {
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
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
