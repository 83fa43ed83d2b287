// Quendrafel in a window: the game on the SDL host, in the folder the command
// line chose, played as usual, recorded as a demo or replayed from one.
#include <cstdio>
#include <exception>
#include <filesystem>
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
#include "version.hpp"
#if QUENDRAFEL_ONLINE
#include "hosts/net_host.hpp"
#include "hosts/websocket_transport.hpp"
#include "launch/online_files.hpp"
#include "net/server_url.hpp"
#include "storage/scratch_folder.hpp"
#endif

namespace {

using namespace quendrafel;
namespace fs = std::filesystem;

// Runs the game on `host` to its end; `at_end` sees how it ended and gives
// the exit status.
int play(Host& host, const launch::LaunchOptions& options, const std::function<int(const ProgramEnd&)>& at_end) {
    useHost(host);
    try {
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
        return at_end(end);
    }
}

// Checks that a demo can go to --record's file and writes an empty one
// there, so that a demo that cannot be made is known before the game is
// played; the exit status when it cannot.
std::optional<int> startRecording(const launch::LaunchOptions& options) {
    std::error_code failure;
    const auto status = fs::symlink_status(options.record, failure);
    if (!options.force && fs::exists(status)) {
        reportToPlayer("quendrafel: " + options.record + " exists (--force overwrites it)");
        return launch::kUsageStatus;
    }
    // A pipe or a device would take the demo only while someone reads it.
    if (fs::exists(status) && !fs::is_regular_file(fs::status(options.record, failure))) {
        reportToPlayer("quendrafel: " + options.record + " is not a regular file; a demo goes only into one");
        return launch::kUsageStatus;
    }
    // A game played for nothing is worse than no game: the folder must be there.
    const fs::path folder = fs::path(options.record).parent_path();
    if (!fs::is_directory(folder, failure)) {
        reportToPlayer("quendrafel: there is no folder " + folder.string() + " for the demo");
        return launch::kUsageStatus;
    }
    // The demo is written as the game goes: first before the window opens.
    Demo empty;
    empty.options = ruleOptionsInForce();
    empty.end.reason = EndReason::Closed;
    if (const std::string error = saveDemo(options.record, empty, options.force); !error.empty()) {
        reportToPlayer("quendrafel: cannot record: " + error);
        return launch::kUsageStatus;
    }
    return std::nullopt;
}

// Plays on `inner` and records the game; `at_end` sees how it ended first.
int playRecorded(Host& inner, const launch::LaunchOptions& options,
                 const std::function<void(const ProgramEnd&)>& at_end = {}) {
    RecordingHost recorder(inner);
    recorder.onCheckpoint = [&](const Demo& so_far) {
        Demo demo = so_far;
        demo.options = ruleOptionsInForce();
        // A failure here fails at the end too, and is told there.
        saveDemo(options.record, demo, true);
    };
    return play(recorder, options, [&](const ProgramEnd& end) {
        if (at_end) {
            at_end(end);
        }
        Demo demo = recorder.demo(end);
        demo.options = ruleOptionsInForce();
        const std::string error = saveDemo(options.record, demo, true);
        if (!error.empty()) {
            reportToPlayer("quendrafel: the demo is lost: " + error);
            return end.exitStatus != 0 ? end.exitStatus : 1;
        }
        return end.exitStatus;
    });
}

int record(const launch::LaunchOptions& options) {
    if (const auto status = startRecording(options)) {
        return *status;
    }
    std::optional<SdlHost> window;
    try {
        window.emplace();
    } catch (...) {
        std::error_code failure;
        fs::remove(options.record, failure);  // no game, no demo
        throw;
    }
    return playRecorded(*window, options);
}

#if QUENDRAFEL_ONLINE
// What the window's title says while the players meet.
std::string meetingWords(const net::Session& session, const net::ServerUrl& server, const std::string& address) {
    switch (session.state()) {
        case net::Session::State::Hello:
            return "connecting to " + address;
        case net::Session::State::Room:
            if (session.seat() == net::kHostSeat) {
                return "room " + session.code() + ", " + net::pageLink(server, session.code(), false) +
                       " (waiting for the other player)";
            }
            return "watching room " + session.code();
        case net::Session::State::Measuring:
        case net::Session::State::Starting:
            return "starting";
        case net::Session::State::Playing:
        case net::Session::State::Ended:
            break;
    }
    return "";
}

int playOnline(const launch::LaunchOptions& options) {
    const std::string address = launch::serverAddress(options);
    const auto server = net::parseServerUrl(address);
    if (!server) {
        reportToPlayer("quendrafel: '" + address +
                       "' is no game server's address (ws://HOST[:PORT][/PATH] or wss://...)");
        return launch::kUsageStatus;
    }
    net::Session::Setup setup;
    setup.build = kVersion;
    setup.role = options.host ? net::Role::Host : !options.join.empty() ? net::Role::Join : net::Role::Watch;
    setup.code = !options.join.empty() ? options.join : options.watch;
    clearRuleOptions();
    if (options.host) {
        // Two keyboards press at once far more often than two hands on one.
        if (!options.oneKey) {
            useRuleOption("both-players");
        }
        launch::OnlineFiles files = launch::onlineFiles(fs::current_path());
        if (!files.error.empty()) {
            reportToPlayer("quendrafel: " + files.error);
            return 1;
        }
        setup.start.files = std::move(files.files);
        setup.start.options = ruleOptionsInForce();
    } else {
        setup.acceptsOption = [](const std::string& name) { return useRuleOption(name); };
    }
    if (!options.record.empty()) {
        if (const auto status = startRecording(options)) {
            return *status;
        }
    }
    SdlHost window;
    WebSocketTransport transport(*server);
    net::Session session(setup);
    bool told = false;
    const bool met = meetOtherPlayer(window, transport, session, [&](const std::string&) {
        window.setTitleWords(meetingWords(session, *server, address));
        if (!told && session.state() == net::Session::State::Room && session.seat() == net::kHostSeat) {
            told = true;
            std::printf("quendrafel: room %s: your friend plays with quendrafel --join %s --server %s, or opens %s\n",
                        session.code().c_str(), session.code().c_str(), address.c_str(),
                        net::pageLink(*server, session.code(), false).c_str());
            std::fflush(stdout);
        }
    });
    if (!met) {
        if (!session.endWords().empty()) {
            reportToPlayer("quendrafel: " + session.endWords());
        }
        return 1;
    }
    window.setTitleWords("");
    // The guest plays the host's files from a folder of its own, gone after.
    std::optional<ScratchFolder> scratch;
    if (session.seat() != net::kHostSeat) {
        scratch.emplace("online");
        if (const std::string error = launch::writeOnlineFiles(session.start().files, scratch->path());
            !error.empty()) {
            reportToPlayer("quendrafel: " + error);
            return 1;
        }
        scratch->enter();
    }
    NetHost net(window, transport, session);
    net.onShown = [&](const std::string& words) { window.setTitleWords(words); };
    const auto finish = [&](const ProgramEnd& end) {
        net.sayGoodbye();
        if (const std::string words = net.endWords(end); !words.empty()) {
            reportToPlayer("quendrafel: " + words);
        }
    };
    if (!options.record.empty()) {
        return playRecorded(net, options, finish);
    }
    return play(net, options, [&](const ProgramEnd& end) {
        finish(end);
        return end.exitStatus;
    });
}
#endif

int replay(const launch::LaunchOptions& options) {
    const DemoParse parsed = readDemoFile(options.replay);
    if (!parsed.demo) {
        const std::string where = parsed.line > 0 ? ":" + std::to_string(parsed.line) : std::string();
        reportToPlayer("quendrafel: " + options.replay + where + ": " + parsed.error);
        return launch::kUsageStatus;
    }
    const Demo& demo = *parsed.demo;
    // The demo's rules, whatever the command line says.
    const ReplayRefusal refusal = prepareReplay(demo, ".", options.force);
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
    SdlHost window;
    ReplayHost replayer(window, demo, options.fast ? ReplayHost::Pace::Fast : ReplayHost::Pace::Game);
    try {
        return play(replayer, options, [&](const ProgramEnd& end) {
            const std::string verdict = replayVerdict(demo, end, replayer);
            std::printf("%s: %s (last picture %s)\n", options.replay.c_str(), verdict.c_str(),
                        hex64(replayer.pictureChecksum()).c_str());
            return replayer.endsAsRecorded(end) || replayer.viewerStopped() ? 0 : 1;
        });
    } catch (const DemoDiverged& diverged) {
        std::printf("%s: diverged at read %llu (frame %llu): %s\n", options.replay.c_str(),
                    static_cast<unsigned long long>(diverged.read), static_cast<unsigned long long>(diverged.frame),
                    diverged.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    useStartingConsole();
    const launch::LaunchPlan plan = launch::prepareToPlay(argc, argv);
    if (plan.exitStatus) {
        return *plan.exitStatus;
    }
    // A replay plays by its demo's rules instead.
    clearRuleOptions();
    if (plan.options.bothPlayers) {
        useRuleOption("both-players");
    }
    try {
        if (plan.options.online()) {
#if QUENDRAFEL_ONLINE
            return playOnline(plan.options);
#else
            reportToPlayer("quendrafel: this build of the game plays at one keyboard only, without online play");
            return launch::kUsageStatus;
#endif
        }
        if (!plan.options.record.empty()) {
            return record(plan.options);
        }
        if (!plan.options.replay.empty()) {
            return replay(plan.options);
        }
        SdlHost window;
        return play(window, plan.options, [](const ProgramEnd& end) { return end.exitStatus; });
    } catch (const std::exception& failure) {
        reportToPlayer(std::string("quendrafel: ") + failure.what());
        return 1;
    }
}
