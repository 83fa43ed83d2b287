// Quendrafel in a window: the game on the SDL host.
#include <cstdio>
#include <exception>

#include "game/flow.hpp"
#include "hosts/sdl_host.hpp"
#include "services/platform.hpp"
#include "services/program_end.hpp"

int main() {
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
