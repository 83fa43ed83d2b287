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
#include <fstream>
#include <stdexcept>
#include <string>

#include "game/flow.hpp"
#include "game/game_state.hpp"
#include "game/levels.hpp"
#include "game/playfield.hpp"
#include "game/sprites.hpp"
#include "hosts/headless_host.hpp"
#include "play/play.hpp"
#include "services/services.hpp"
#include "services/ticks.hpp"

#if defined(QUENDRAFEL_WITH_WEB_HOST)
#include "hosts/web_host.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using namespace quendrafel;

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Five sprites and a level whose only flag lies out of reach of craft that
// never move, as in the native benchmark.
fs::path makeFolder() {
    std::string pattern = (fs::temp_directory_path() / "quendrafel-frames-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder");
    }
    const fs::path folder = pattern;
    for (const char* name : {"OBJ.SPR", "STEIN.SPR", "FAHNE.SPR", "POINT.SPR", "LAND.SPR"}) {
        std::string sprite(400, '\0');
        for (std::size_t i = 0; i < sprite.size(); ++i) {
            sprite[i] = static_cast<char>((i * 7 + name[0]) % 3 == 0);
        }
        writeFile(folder / name, sprite);
    }
    std::string level(540, '\0');
    level[(15 - 1) * 18 + (9 - 1)] = 5;
    level[(30 - 1) * 18 + (18 - 1)] = 2;
    level[(3 - 1) * 18 + (3 - 1)] = 1;
    writeFile(folder / "LEVEL.LEV", level);
    writeFile(folder / "LEV.INI", "LEVEL.LEV\r\n");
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
    host.setTimeLimit_us(UINT64_MAX);
    useHost(host);
    setGraphicsMode();
    createPlayfield();
    buildSpriteImages();
    resetToProgramStart();
    levelFiles(1) = "LEVEL.LEV";
    gameState.level = 1;
    buildLevel();
    // Runs of 2000 frames, each stopped as a closed window stops it.
    constexpr std::uint64_t kFrames = 2000;
    std::uint64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::duration<double> elapsed{};
    do {
        gameState.countdown = 3000;
        host.closeWindowAtTick(currentTick() + 2 * kFrames);
        try {
            runLevel();
        } catch (const ProgramEnd&) {
        }
        frames += kFrames;
        elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed.count() < seconds);
    std::printf("frames_per_s %.0f\n", static_cast<double>(frames) / elapsed.count());
    std::error_code ignored;
    fs::current_path(folder.parent_path(), ignored);
    fs::remove_all(folder, ignored);
    return 0;
}
