// Quendrafel in a web page: the game on the web host, started by the page
// (web/page.js) in the folder it made for this game.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "flow/flow.hpp"
#include "flow/rule_options.hpp"
#include "hosts/browser_transport.hpp"
#include "hosts/demo_host.hpp"
#include "hosts/net_host.hpp"
#include "hosts/settings.hpp"
#include "hosts/web_host.hpp"
#include "launch/online_files.hpp"
#include "net/session.hpp"
#include "play/play.hpp"
#include "services/current_host.hpp"
#include "services/files.hpp"
#include "services/memory_folder.hpp"
#include "services/program_end.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/sprites.hpp"
#include "storage/demo_file.hpp"
#include "web/campaign_files.hpp"

// NOLINTBEGIN(readability-identifier-naming): names that JavaScript sees
EM_JS(void, webGameEnded, (int exit_status, const char* report),
      { Module.page.ended(exit_status, UTF8ToString(report)); });
// Online play's words beside the picture, and the room's code while the
// friend has not come ("" for none).
EM_JS(void, webShowOnline, (const char* words, const char* code),
      { Module.page.showOnline(UTF8ToString(words), UTF8ToString(code)); });
// The seat this tab holds once an online game began, for a reload to take
// up again (its token as 32 hex digits).
EM_JS(void, webSeated, (const char* code, int seat, const char* token),
      { Module.page.seated(UTF8ToString(code), seat, UTF8ToString(token)); });
// The demo of the online game that just ended, for the player to keep.
EM_JS(void, webDemoRecorded, (const char* text), { Module.page.demoRecorded(UTF8ToString(text)); });
EM_JS(void, webTourFrame, (double frame), {
    if (Module.page.tourFrame)
        Module.page.tourFrame(frame);
});
// NOLINTEND(readability-identifier-naming)

namespace {

// What the page reads of a picked folder, as "BYTES PATH" lines: only files
// the game opens, and no more of each than the game reads. Kept for the page
// to copy out.
std::string filesToRead;

void addFile(std::string_view name, std::size_t bytes) {
    const quendrafel::FileLookup found = quendrafel::lookUpFile(name, ".");
    if (found.outcome == quendrafel::FileLookup::Outcome::Found) {
        filesToRead += std::to_string(bytes) + " " + found.path + "\n";
    }
}

// The pace of a tour as its viewer sets it: times the game's own, or 0 for
// a frame at each step.
double tourSpeed = 1;
int tourSteps = 0;

// The editor's tours at the viewer's pace: the replay's waits on a clock that
// runs `tourSpeed` times as fast as the page's. At speed 0 the clock stands
// until a step, or a key (Escape among them, which ends the tour), lets the
// next wait pass.
class PacedHost final : public quendrafel::Host {
public:
    explicit PacedHost(quendrafel::Host& inner) : inner_(inner), real_us_(inner.now_us()) {}

    void present(const quendrafel::Picture& picture) override { inner_.present(picture); }
    void collectKeys(quendrafel::KeySink& sink) override { inner_.collectKeys(sink); }
    std::uint64_t now_us() override {
        const std::uint64_t real = inner_.now_us();
        clock_us_ += static_cast<std::uint64_t>(static_cast<double>(real - real_us_) * tourSpeed);
        real_us_ = real;
        return clock_us_;
    }
    void sleepUntil(std::uint64_t deadline_us) override { wait(deadline_us, false); }
    void waitForInput(std::uint64_t deadline_us) override { wait(deadline_us, true); }
    bool quitRequested() override { return inner_.quitRequested(); }
    void closeDisplay() override { inner_.closeDisplay(); }

private:
    // Short real waits, so that a new pace counts at once.
    static constexpr std::uint64_t kLongestWait_us = 50'000;

    void wait(std::uint64_t deadline_us, bool until_key) {
        while (now_us() < deadline_us && !inner_.quitRequested()) {
            const std::uint64_t real = inner_.now_us();
            const std::uint64_t left =
                tourSpeed > 0 ? static_cast<std::uint64_t>(static_cast<double>(deadline_us - clock_us_) / tourSpeed)
                              : kLongestWait_us;
            const std::uint64_t until = real + std::min(left, kLongestWait_us);
            inner_.waitForInput(until);
            const bool key_came = inner_.now_us() < until;
            if (tourSpeed == 0 && (tourSteps > 0 || key_came)) {
                tourSteps = std::max(0, tourSteps - 1);
                clock_us_ = deadline_us;
            } else if (key_came && until_key) {
                return;
            } else if (key_came) {
                // A key the replay drops: nothing to wait for but the time.
                inner_.sleepUntil(until);
            }
        }
    }

    quendrafel::Host& inner_;
    std::uint64_t real_us_;
    std::uint64_t clock_us_ = 0;
};

}  // namespace

// The pace of the tour being shown: times the game's, 0 to stop; a step
// lets one more wait pass while stopped.
extern "C" EMSCRIPTEN_KEEPALIVE void quendrafelTourPace(double speed) { tourSpeed = std::max(0.0, speed); }
extern "C" EMSCRIPTEN_KEEPALIVE void quendrafelTourStep() { ++tourSteps; }

// A file for the game folder, which lives in memory: the page's picked
// files, each as the page read it. False for a path that leaves the folder.
extern "C" EMSCRIPTEN_KEEPALIVE bool quendrafelPutFile(const char* path, const char* bytes, int size) {
    return quendrafel::memory_folder::putFile(path, std::string(bytes, static_cast<std::size_t>(size)));
}

// The shipped campaign as the game folder.
extern "C" EMSCRIPTEN_KEEPALIVE void quendrafelPutCampaign() {
    for (std::size_t i = 0; i < kCampaignFileCount; ++i) {
        const CampaignFile& file = kCampaignFiles[i];
        quendrafel::memory_folder::putFile(file.name,
                                           std::string(reinterpret_cast<const char*>(file.bytes), file.size));
    }
}

// The level list, as the game finds it in the current folder (where the page
// put every picked name, still empty): at most its first kMostLevels + 1
// names of the longest a name can be, with their line ends, are read.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quendrafelListToRead() {
    filesToRead.clear();
    addFile("LEV.INI", (quendrafel::kMostLevels + 1) * (quendrafel::longestName() + 2));
    return filesToRead.c_str();
}

// Once the list is there: the sprites and the levels the list names. The
// list is read by the game's own code, which the game then reads afresh.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quendrafelFilesToRead() {
    filesToRead.clear();
    for (const std::string_view sprite : quendrafel::kSpriteFiles) {
        addFile(sprite, quendrafel::kSpriteFileBytes);
    }
    try {
        quendrafel::readLevelList();
    } catch (const quendrafel::ProgramEnd&) {
        // A list that stops the game: the names before the fault are enough.
    }
    const int count = static_cast<int>(quendrafel::gameState.levelCount);
    for (int level = 1; level <= count; ++level) {
        addFile(quendrafel::levelFiles.names[static_cast<std::size_t>(level)], quendrafel::kLevelFileBytes);
    }
    quendrafel::gameState.levelCount = 0;
    quendrafel::levelFiles = {};
    return filesToRead.c_str();
}

namespace {

// The game now playing on the page, whose settings the page may change.
quendrafel::WebHost* playingHost = nullptr;

quendrafel::Settings settingsOf(const char* text) { return quendrafel::readSettings(text).settings; }

void useBothPlayers(bool both_players) {
    quendrafel::clearRuleOptions();
    if (both_players) {
        quendrafel::useRuleOption("both-players");
    }
}

// What the page's settings screen shows: "name<TAB>value" a setting, then
// "!warning" for each line of the stored text that was ignored.
std::string settingsAnswer;

}  // namespace

// The stored settings text as the page's settings screen shows it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quendrafelReadSettings(const char* text) {
    const quendrafel::SettingsRead read = quendrafel::readSettings(text);
    settingsAnswer.clear();
    for (const auto& [name, value] : quendrafel::settingValues(read.settings)) {
        settingsAnswer += std::string(name) + "\t" + value + "\n";
    }
    for (const std::string& warning : read.warnings) {
        settingsAnswer += "!" + warning + "\n";
    }
    return settingsAnswer.c_str();
}

// The stored text with one setting changed, as the page stores it, or
// "!" and what is wrong with the change.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quendrafelApplySetting(const char* text, const char* name,
                                                                   const char* value) {
    quendrafel::Settings settings = settingsOf(text);
    const std::string problem = quendrafel::applySetting(settings, name, value);
    settingsAnswer = problem.empty() ? quendrafel::settingsText(settings) : "!" + problem;
    return settingsAnswer.c_str();
}

// The page's settings changed while this game plays (not a demo's, whose
// rules are its own): both players at once and the moved keys from now on.
extern "C" EMSCRIPTEN_KEEPALIVE void quendrafelUseSettings(const char* text) {
    if (playingHost == nullptr) {
        return;
    }
    const quendrafel::Settings settings = settingsOf(text);
    useBothPlayers(settings.bothPlayers);
    playingHost->useSettings(settings);
}

// The page's main: plays one game in the current folder, as the program does
// from its folder, under the page's settings (the same text as the window's
// settings file), and tells the page how it ended.
extern "C" EMSCRIPTEN_KEEPALIVE void quendrafelPlay(const char* settings_text) {
    const quendrafel::Settings settings = settingsOf(settings_text);
    useBothPlayers(settings.bothPlayers);
    try {
        quendrafel::WebHost host(settings);
        playingHost = &host;
        quendrafel::useHost(host);
        quendrafel::runGame();
    } catch (const quendrafel::ProgramEnd& end) {
        playingHost = nullptr;
        std::string report = end.report;
        if (quendrafel::endsForMissingLevelList(end)) {
            report += "\nNo level list LEV.INI in this folder; \"Play the campaign\" plays the shipped levels.";
        }
        webGameEnded(end.exitStatus, report.c_str());
    } catch (const std::exception& failure) {
        playingHost = nullptr;
        webGameEnded(1, (std::string("quendrafel: ") + failure.what()).c_str());
    }
}

namespace {

// What the page shows while the players meet.
std::string meetingWords(const quendrafel::net::Session& session) {
    using State = quendrafel::net::Session::State;
    if (session.resumed() && session.state() != State::Hello && session.state() != State::Ended) {
        return "taking the seat up again";
    }
    switch (session.state()) {
        case State::Hello:
            return "connecting to the game server";
        case State::Room:
            return session.seat() == quendrafel::net::kHostSeat ? "waiting for the other player"
                                                                : "watching room " + session.code();
        case State::Measuring:
        case State::Starting:
            return "starting";
        case State::Playing:
        case State::Ended:
            break;
    }
    return "";
}

}  // namespace

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string hexOf(const quendrafel::net::Token& token) {
    std::string hex;
    for (const std::uint8_t byte : token) {
        hex += kHexDigits[byte >> 4U];
        hex += kHexDigits[byte & 15U];
    }
    return hex;
}

// The token of 32 hex digits, or none (all zero) for anything else.
quendrafel::net::Token tokenOf(std::string_view hex) {
    quendrafel::net::Token token{};
    if (hex.size() != 2 * token.size()) {
        return {};
    }
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char* digit = std::char_traits<char>::find(kHexDigits, 16, hex[i]);
        if (digit == nullptr) {
            return {};
        }
        const auto value = static_cast<std::uint8_t>(digit - kHexDigits);
        token[i / 2] = static_cast<std::uint8_t>(i % 2 == 0 ? value << 4U : token[i / 2] | value);
    }
    return token;
}

// The online game now playing, for the page's hidden tab.
quendrafel::NetHost* onlineHost = nullptr;

struct OnlineGame {
    explicit OnlineGame(quendrafel::NetHost& host) { onlineHost = &host; }
    ~OnlineGame() { onlineHost = nullptr; }
    OnlineGame(const OnlineGame&) = delete;
    OnlineGame& operator=(const OnlineGame&) = delete;
};

}  // namespace

// The page went out of sight (its timers slow down): true when an online
// game is in play, where the page then presses "p" for its player; in a wait
// the game waits anyway, and a key would end a pause.
extern "C" EMSCRIPTEN_KEEPALIVE int quendrafelPausesWhenHidden() {
    return onlineHost != nullptr && !onlineHost->lockstep().quit() && !onlineHost->lockstep().inWait() &&
                   !onlineHost->lockstep().replaying()
               ? 1
               : 0;
}

// Online play through the server that served the page: role 1 opens a room
// over the game folder (the host, player 1, with both players' keys in every
// frame unless one_key), 2 joins the room `code` and 3 watches it; the guest
// and the watcher play the host's files and options, which the game's start
// brings into this game's empty folder. With a seat's token (hex), role 1 or
// 2 takes that seat of room `code` up again and plays the game so far from
// the room's log, then goes on. Each player's game is recorded as a demo.
extern "C" EMSCRIPTEN_KEEPALIVE void quendrafelPlayOnline(int role, const char* code, int one_key,
                                                          const char* settings_text, const char* token) {
    namespace net = quendrafel::net;
    try {
        const net::Role as = role == 1 ? net::Role::Host : role == 2 ? net::Role::Join : net::Role::Watch;
        std::string error;
        const net::Token seat_token = tokenOf(token);
        net::Session::Setup setup =
            seat_token != net::Token{} && as != net::Role::Watch
                ? quendrafel::launch::resumedSetup(as == net::Role::Host ? net::kHostSeat : net::kGuestSeat, code,
                                                   seat_token)
                : quendrafel::launch::onlineSetup(as, code, one_key != 0, ".", error);
        if (!error.empty()) {
            webGameEnded(1, ("quendrafel: " + error).c_str());
            return;
        }
        // The page's settings shape this machine's keys and picture; the
        // rules are the host's, and a setting changed in play does not
        // reach this game (the other machine's would differ).
        quendrafel::WebHost web(settingsOf(settings_text));
        quendrafel::BrowserTransport transport("");
        net::Session session(setup);
        std::vector<std::string> early;
        const bool met = quendrafel::meetOtherPlayer(
            web, transport, session,
            [&] {
                const bool waiting = session.state() == net::Session::State::Room && session.seat() == net::kHostSeat &&
                                     !session.resumed();
                webShowOnline(meetingWords(session).c_str(), waiting ? session.code().c_str() : "");
            },
            early);
        if (!met) {
            webGameEnded(1, ("quendrafel: " + session.endWords()).c_str());
            return;
        }
        webShowOnline("", "");
        if (session.seat() != net::kHostSeat || session.resumed()) {
            for (const net::StartFile& file : session.start().files) {
                quendrafel::memory_folder::putFile(file.name, file.bytes);
            }
        }
        if (session.seat() != net::kWatcherSeat) {
            webSeated(session.code().c_str(), session.seat(), hexOf(session.token()).c_str());
        }
        quendrafel::NetHost host(web, transport, session, std::move(early));
        host.onShown = [](const std::string& words) { webShowOnline(words.c_str(), ""); };
        host.reconnect = []() -> std::unique_ptr<quendrafel::Transport> {
            return std::make_unique<quendrafel::BrowserTransport>("");
        };
        const OnlineGame shown(host);
        quendrafel::RecordingHost recorder(host);
        quendrafel::useHost(recorder);
        try {
            quendrafel::runGame();
        } catch (const quendrafel::ProgramEnd& end) {
            host.sayGoodbye();
            if (session.seat() != net::kWatcherSeat) {
                quendrafel::Demo demo = recorder.demo(end);
                demo.options = quendrafel::ruleOptionsInForce();
                webDemoRecorded(quendrafel::writeDemo(demo).c_str());
            }
            const std::string words = host.endWords(end);
            webGameEnded(end.exitStatus, words.empty() ? end.report.c_str() : ("quendrafel: " + words).c_str());
        }
    } catch (const quendrafel::ProgramEnd& end) {
        webGameEnded(end.exitStatus, end.report.c_str());
    } catch (const std::exception& failure) {
        webGameEnded(1, (std::string("quendrafel: ") + failure.what()).c_str());
    }
}

// Plays a demo (the level editor's tours) in the current folder at the
// viewer's pace, under the demo's own rules, telling the page each frame;
// Escape stops it, as in the window.
extern "C" EMSCRIPTEN_KEEPALIVE void quendrafelReplay(const char* demo_text) {
    try {
        const quendrafel::DemoParse parsed = quendrafel::parseDemo(demo_text);
        if (!parsed.demo) {
            webGameEnded(1, ("quendrafel: the demo cannot be read: " + parsed.error).c_str());
            return;
        }
        quendrafel::clearRuleOptions();
        for (const std::string& option : parsed.demo->options) {
            if (!quendrafel::useRuleOption(option)) {
                webGameEnded(1, ("quendrafel: the demo was played with the unknown option " + option).c_str());
                return;
            }
        }
        quendrafel::WebHost host;
        PacedHost paced(host);
        quendrafel::ReplayHost replayer(paced, *parsed.demo, quendrafel::ReplayHost::Pace::Game);
        replayer.onFrame = [&replayer] { webTourFrame(static_cast<double>(replayer.frames())); };
        quendrafel::useHost(replayer);
        quendrafel::runGame();
    } catch (const quendrafel::ProgramEnd& end) {
        webGameEnded(end.exitStatus, end.report.c_str());
    } catch (const std::exception& failure) {
        webGameEnded(1, (std::string("quendrafel: ") + failure.what()).c_str());
    }
}
