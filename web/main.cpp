// Quendrafel in a web page: the game on the web host, started by the page
// (web/page.js) in the folder it made for this game.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <exception>
#include <string>

#include "flow/flow.hpp"
#include "hosts/web_host.hpp"
#include "play/play.hpp"
#include "services/current_host.hpp"
#include "services/program_end.hpp"

// NOLINTBEGIN(readability-identifier-naming): names that JavaScript sees
EM_JS(void, webGameEnded, (int exit_status, const char* report),
      { Module.page.ended(exit_status, UTF8ToString(report)); });
// NOLINTEND(readability-identifier-naming)

// The page's main: plays one game in the current folder, as the program does
// from its folder, and tells the page how it ended. both_players is the
// window's --both-players: every key pressed in a frame counts.
extern "C" EMSCRIPTEN_KEEPALIVE void quendrafelPlay(int both_players) {
    quendrafel::bothPlayersAtOnce = both_players != 0;
    try {
        quendrafel::WebHost host;
        quendrafel::useHost(host);
        quendrafel::runGame();
    } catch (const quendrafel::ProgramEnd& end) {
        webGameEnded(end.exitStatus, end.report.c_str());
    } catch (const std::exception& failure) {
        webGameEnded(1, (std::string("quendrafel: ") + failure.what()).c_str());
    }
}
