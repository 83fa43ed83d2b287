// The level both frame benchmarks play, natively and as WebAssembly: five
// sprites and a level whose only flag lies out of reach of craft that never
// move, on the headless host where every wait passes at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "flow/flow.hpp"
#include "hosts/headless_host.hpp"
#include "play/play.hpp"
#include "services/services.hpp"
#include "services/ticks.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/playfield.hpp"
#include "state/sprites.hpp"

namespace quendrafel::bench {

// The sprites, LEVEL.LEV and a LEV.INI that names it list_length times.
inline void writeBenchFiles(const std::filesystem::path& folder, int list_length) {
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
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
    for (int i = 0; i < list_length; ++i) {
        list += "LEVEL.LEV\r\n";
    }
    write("LEV.INI", list);
}

// Builds LEVEL.LEV from the current folder on host, as the game does before
// its first frame.
inline void buildBenchLevel(HeadlessHost& host) {
    host.setTimeLimit_us(UINT64_MAX);  // the virtual clock runs for days here
    useHost(host);
    setGraphicsMode();
    createPlayfield();
    buildSpriteImages();
    resetToProgramStart();
    levelFiles(1) = "LEVEL.LEV";
    gameState.level = 1;
    buildLevel();
}

// A level lasts at most 3000 frames; each run plays this many and is then
// stopped as a closed window stops it.
inline constexpr std::uint64_t kBenchFrames = 2000;

// Sets up a run of kBenchFrames frames; runLevel then plays them and ends
// with a ProgramEnd, which the caller catches. The catch stays in the
// caller's own body: the web build catches only in main and the page's entry.
inline void startBenchFrames(HeadlessHost& host) {
    gameState.countdown = 3000;
    host.closeWindowAtTick(currentTick() + 2 * kBenchFrames);
}

}  // namespace quendrafel::bench
