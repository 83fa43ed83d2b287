// Quendrafel in a window: the game on the SDL host.
#include <cstdio>
#include <cstring>
#include <exception>

#include "game/flow.hpp"
#include "hosts/sdl_host.hpp"
#include "play/play.hpp"
#include "services/platform.hpp"
#include "services/program_end.hpp"

namespace {

constexpr const char* kUsage =
    "usage: quendrafel [--both-players]\n"
    "  Plays the levels of LEV.INI in the current folder.\n"
    "  --both-players  every key pressed in a frame counts, so both players can\n"
    "                  press at once (the original takes one key a frame)\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--both-players") == 0) {
            quendrafel::bothPlayersAtOnce = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    try {
        quendrafel::SdlHost host;
        quendrafel::useHost(host);
        quendrafel::runGame();
    } catch (const quendrafel::ProgramEnd& end) {
        // The window is gone by now, so the report lands on a quiet terminal.
        if (!end.report.empty()) {
            std::fprintf(stderr, "%s\n", end.report.c_str());
        }
        return end.exitStatus;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quendrafel: %s\n", failure.what());
        return 1;
    }
}
