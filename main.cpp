// Quendrafel in a window: the game on the SDL host.
#include <exception>
#include <string>

#include "game/flow.hpp"
#include "hosts/error_report.hpp"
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
            quendrafel::reportToPlayer(end.report);
        }
        return end.exitStatus;
    } catch (const std::exception& failure) {
        quendrafel::reportToPlayer(std::string("quendrafel: ") + failure.what());
        return 1;
    }
}
