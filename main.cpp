// Quendrafel in a window: the game on the SDL host, in the folder the command
// line chose.
#include <cstdio>
#include <exception>

#include "game/flow.hpp"
#include "hosts/sdl_host.hpp"
#include "launch/launch.hpp"
#include "play/play.hpp"
#include "services/platform.hpp"
#include "services/program_end.hpp"

int main(int argc, char** argv) {
    const quendrafel::launch::LaunchPlan plan = quendrafel::launch::prepareToPlay(argc, argv);
    if (plan.exitStatus) {
        return *plan.exitStatus;
    }
    quendrafel::bothPlayersAtOnce = plan.options.bothPlayers;
    try {
        quendrafel::SdlHost host;
        quendrafel::useHost(host);
        quendrafel::runGame();
    } catch (const quendrafel::ProgramEnd& end) {
        // The window is gone by now, so the report lands on a quiet terminal.
        if (!end.report.empty()) {
            std::fprintf(stderr, "%s\n", end.report.c_str());
            if (const auto hint = quendrafel::launch::reportHint(plan.options, end.report); !hint.empty()) {
                std::fprintf(stderr, "%s\n", hint.c_str());
            }
        }
        return end.exitStatus;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quendrafel: %s\n", failure.what());
        return 1;
    }
}
