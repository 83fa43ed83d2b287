// Quendrafel in a window: the game on the SDL host, in the folder the command
// line chose, played as usual, recorded as a demo or replayed from one.
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "flow/flow.hpp"
#include "flow/rule_options.hpp"
#include "hosts/demo_host.hpp"
#include "hosts/error_report.hpp"
#include "hosts/sdl_host.hpp"
#include "launch/launch.hpp"
#include "play/play.hpp"
#include "services/current_host.hpp"
#include "services/program_end.hpp"
#include "storage/checksum.hpp"
#include "storage/demo_file.hpp"
#if QUENDRAFEL_ONLINE
#include "hosts/http_fetch.hpp"
#include "hosts/websocket_transport.hpp"
#include "launch/online.hpp"
#include "net/server_url.hpp"
#endif

namespace {

using namespace quendrafel;

// Runs the game on `host` to its end; `at_end` sees how it ended and gives
// the exit status.
int play(Host& host, const launch::LaunchOptions& options, const std::function<int(const ProgramEnd&)>& at_end) {
    // The host is put in force before the game starts, so that the game runs on this one.
    useHost(host);
    try {
        // The game's end arrives as a thrown ProgramEnd, which is why no return follows the try.
        // Other exceptions pass through: replay catches DemoDiverged itself, and main reports the
        // rest that derive from std::exception.
        runGame();
    } catch (const ProgramEnd& end) {
        // The window is gone by now, so the report lands on a quiet terminal.
        if (!end.report.empty()) {
            std::string words = end.report;
            if (const auto hint = launch::reportHint(options, end); !hint.empty()) {
                words += "\n" + hint;
            }
            reportToPlayer(words);
        }
        // Called after the report, so whatever at_end prints, such as a failed save, comes below
        // it.
        return at_end(end);
    }
}

// The demo is written as the game goes: first before the window opens, so
// that a demo that cannot be made is known before the game is played. False
// (and the player told) when it cannot.
bool startRecording(DemoRecordingFile& file, const launch::LaunchOptions& options) {
    // A demo with no play in it, only the rules and an ending. main must have set the rule options
    // before this point, since they are read here.
    Demo empty;
    empty.options = ruleOptionsInForce();
    empty.end.reason = EndReason::Closed;
    if (const std::string error = file.start(empty, options.force); !error.empty()) {
        reportToPlayer("quendrafel: " + error);
        return false;
    }
    return true;
}

// Plays on `inner` and records the game into `file`; `at_end` sees how it
// ended first.
int playRecorded(Host& inner, DemoRecordingFile& file, const launch::LaunchOptions& options,
                 const std::function<void(const ProgramEnd&)>& at_end = {}) {
    // The game talks to the recorder, which stands in front of the real host. The checkpoint
    // handler has to be set before play starts the game.
    RecordingHost recorder(inner);
    recorder.onCheckpoint = [&](const Demo& so_far) {
        Demo demo = so_far;
        // Read afresh for each save, so the file carries the rules in force at that moment and not
        // those startRecording saw.
        demo.options = ruleOptionsInForce();
        // A failure here fails at the end too, and is told there.
        file.save(demo);
    };
    return play(recorder, options, [&](const ProgramEnd& end) {
        if (at_end) {
            at_end(end);
        }
        Demo demo = recorder.demo(end);
        demo.options = ruleOptionsInForce();
        const std::string error = file.save(demo);
        if (!error.empty()) {
            reportToPlayer("quendrafel: " + keptDemoWords(options.record, error, file.kept(), demo.end.reads));
            // A failed save turns a status of 0 into 1, but a status the game itself gave, say 3,
            // is kept.
            return end.exitStatus != 0 ? end.exitStatus : 1;
        }
        return end.exitStatus;
    });
}

// The file is started before the window is made, so a refusal costs the player no window.
int record(const launch::LaunchOptions& options, const Settings& settings) {
    DemoRecordingFile file(options.record);
    if (!startRecording(file, options)) {
        return launch::kUsageStatus;
    }
    // An optional lets the window be built inside the try and still live on after it for the game.
    std::optional<SdlHost> window;
    try {
        window.emplace(settings);
    } catch (...) {
        file.discard();  // no game, no demo
        // Goes on to main, which tells the player and returns 1.
        throw;
    }
    return playRecorded(*window, file, options);
}

#if QUENDRAFEL_ONLINE
int playOnline(const launch::LaunchOptions& options, const Settings& settings) {
    // Stays empty without --record; how.play looks at this to choose between recorded and plain
    // play.
    std::optional<DemoRecordingFile> file;
    if (!options.record.empty()) {
        file.emplace(options.record);
        if (!startRecording(*file, options)) {
            return launch::kUsageStatus;
        }
    }
    const std::string address = launch::serverAddress(options);
    const auto server = net::parseServerUrl(address);
    if (!server) {
        reportToPlayer("quendrafel: '" + address +
                       "' is no game server's address (ws://HOST[:PORT][/PATH] or wss://...)");
        return launch::kUsageStatus;
    }
    // The window opens only after the address has parsed, so a mistyped one is told on the
    // terminal alone.
    SdlHost window(settings);
    WebSocketTransport transport(*server);
    // These callbacks hold references to the locals here, so they must not be kept beyond the
    // playOnline call at the end.
    launch::OnlinePlay how;
    how.show = [&](const std::string& words) { window.setTitleWords(words); };
    how.say = [](const std::string& line) {
        std::printf("quendrafel: %s\n", line.c_str());
        // Output to a pipe or file is held back in a buffer; flushing brings the line out at once,
        // while the game is still running.
        std::fflush(stdout);
    };
    how.reconnect = [&]() -> std::unique_ptr<Transport> { return std::make_unique<WebSocketTransport>(*server); };
    // Both ways call at_end before the exit status is given back. The plain way calls it without
    // testing it, and an empty std::function would throw there.
    how.play = [&](Host& host, const std::function<void(const ProgramEnd&)>& at_end) {
        if (file) {
            return playRecorded(host, *file, options, at_end);
        }
        return play(host, options, [&](const ProgramEnd& end) {
            at_end(end);
            return end.exitStatus;
        });
    };
    return launch::playOnline(options, *server, address, window, transport, how);
}
#endif

// The demo is read and matched with the folder before the window opens; each refusal ends with the
// usage status.
int replay(const launch::LaunchOptions& options, const Settings& settings) {
    const DemoParse parsed = readDemoFile(options.replay);
    if (!parsed.demo) {
        // A line number above 0 is added to the name, as in "game.demo:12: ..."; otherwise the
        // message names the file alone.
        const std::string where = parsed.line > 0 ? ":" + std::to_string(parsed.line) : std::string();
        reportToPlayer("quendrafel: " + options.replay + where + ": " + parsed.error);
        return launch::kUsageStatus;
    }
    // Only a reference into parsed, which therefore has to outlive the replayer.
    const Demo& demo = *parsed.demo;
    // The demo's rules, whatever the command line says.
    const ReplayRefusal refusal = prepareReplay(demo, ".", options.force);
    // Tested before the mismatch, and its message offers no --force, unlike the one below.
    if (!refusal.unknownOption.empty()) {
        reportToPlayer("quendrafel: " + options.replay + " was played with the option " + refusal.unknownOption +
                       ", which this game does not know");
        return launch::kUsageStatus;
    }
    if (!refusal.mismatch.empty()) {
        reportToPlayer("quendrafel: " + options.replay + " does not fit this folder: " + refusal.mismatch +
                       " (--force replays it anyway)");
        return launch::kUsageStatus;
    }
    SdlHost window(settings);
    ReplayHost replayer(window, demo, options.fast ? ReplayHost::Pace::Fast : ReplayHost::Pace::Game);
    try {
        return play(replayer, options, [&](const ProgramEnd& end) {
            const std::string verdict = replayVerdict(demo, end, replayer);
            std::printf("%s: %s (last picture %s)\n", options.replay.c_str(), verdict.c_str(),
                        hex64(replayer.pictureChecksum()).c_str());
            // Stopping the replay by hand counts as success, like an ending that matches the
            // recording; a different ending gives 1, so a script can tell them apart.
            return replayer.endsAsRecorded(end) || replayer.viewerStopped() ? 0 : 1;
        });
    } catch (const DemoDiverged& diverged) {
        // The casts are needed because %llu takes exactly unsigned long long, and 64-bit types
        // differ in name between platforms.
        std::printf("%s: diverged at read %llu (frame %llu): %s\n", options.replay.c_str(),
                    static_cast<unsigned long long>(diverged.read), static_cast<unsigned long long>(diverged.frame),
                    diverged.what());
        return 1;
    }
}

}  // namespace

// Prepares the launch, sets the rules, then picks one way to play. The order matters: recording
// and online play read or build on the rules set here.
int main(int argc, char** argv) {
    useStartingConsole();
#if QUENDRAFEL_ONLINE
    const launch::LaunchPlan plan = launch::prepareToPlay(
        argc, argv, [](const net::ServerUrl& server, const std::string& target, std::size_t most_bytes) {
            return fetchOverHttp(server, target, most_bytes);
        });
#else
    const launch::LaunchPlan plan = launch::prepareToPlay(argc, argv);
#endif
    // Tests whether there is a status, not its value: a status of 0 ends the program here too.
    if (plan.exitStatus) {
        return *plan.exitStatus;
    }
    // A replay plays by its demo's rules instead (prepareReplay).
    clearRuleOptions();
    if (plan.settings.bothPlayers) {
        useRuleOption("both-players");
    }
    try {
        // Online play comes first because playOnline deals with --record itself; with the record
        // test ahead of it, "--host --record FILE" would record a game at one keyboard.
        if (plan.options.online()) {
#if QUENDRAFEL_ONLINE
            return playOnline(plan.options, plan.settings);
#else
            reportToPlayer("quendrafel: this build of the game plays at one keyboard only, without online play");
            return launch::kUsageStatus;
#endif
        }
        if (!plan.options.record.empty()) {
            return record(plan.options, plan.settings);
        }
        if (!plan.options.replay.empty()) {
            return replay(plan.options, plan.settings);
        }
        SdlHost window(plan.settings);
        return play(window, plan.options, [](const ProgramEnd& end) { return end.exitStatus; });
    } catch (const std::exception& failure) {
        // Reached when, for example, the window could not be made in any of the ways to play.
        reportToPlayer(std::string("quendrafel: ") + failure.what());
        return 1;
    }
}
