// Quendrafel in a window: the game on the SDL host, and recording or
// replaying a demo of it.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "game/flow.hpp"
#include "game/rule_options.hpp"
#include "hosts/demo_host.hpp"
#include "hosts/sdl_host.hpp"
#include "services/demo_file.hpp"
#include "services/platform.hpp"
#include "services/program_end.hpp"

namespace {

using namespace quendrafel;

constexpr int kUsageError = 2;

constexpr const char* kUsage = R"(usage: quendrafel [--record FILE [--force]]
       quendrafel --replay FILE [--fast] [--force]

Plays Quendrafel in a window on the game files in the current folder.

  --record FILE  writes the game as a demo to FILE when it ends, however it
                 ends; an existing FILE stays unless --force is given
  --replay FILE  plays the demo FILE back at the game's pace; Escape stops it
  --fast         replays without waiting
  --force        overwrites FILE (--record), or replays a demo whose files
                 differ from the folder's (--replay)
)";

struct Options {
    std::string record;
    std::string replay;
    bool fast = false;
    bool force = false;
};

int usage(const std::string& complaint) {
    std::fprintf(stderr, "quendrafel: %s\n\n%s", complaint.c_str(), kUsage);
    return kUsageError;
}

// The options, or an exit status when there is nothing to play.
bool parseOptions(int argc, char** argv, Options& options, int& status) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            status = 0;
            return false;
        }
        if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--record" || arg == "--replay") {
            if (i + 1 == argc) {
                status = usage(std::string(arg) + " needs a file");
                return false;
            }
            (arg == "--record" ? options.record : options.replay) = argv[++i];
        } else {
            status = usage("unknown option " + std::string(arg));
            return false;
        }
    }
    if (!options.record.empty() && !options.replay.empty()) {
        status = usage("--record and --replay do not go together");
        return false;
    }
    if (options.fast && options.replay.empty()) {
        status = usage("--fast is for --replay");
        return false;
    }
    return true;
}

// Runs the game on `host` to its end; `at_end` sees how it ended.
int play(Host& host, const std::function<int(const ProgramEnd&)>& at_end) {
    useHost(host);
    try {
        runGame();
    } catch (const ProgramEnd& end) {
        // The window is gone by now, so the report lands on a quiet terminal.
        if (!end.report.empty()) {
            std::fprintf(stderr, "%s\n", end.report.c_str());
        }
        return at_end(end);
    }
}

int record(const Options& options) {
    struct stat info {};
    if (!options.force && ::stat(options.record.c_str(), &info) == 0) {
        std::fprintf(stderr, "quendrafel: %s exists (--force overwrites it)\n", options.record.c_str());
        return kUsageError;
    }
    // A game played for nothing is worse than no game: the folder must be there.
    const std::size_t slash = options.record.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : options.record.substr(0, slash + 1);
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "quendrafel: there is no folder %s for the demo\n", folder.c_str());
        return kUsageError;
    }
    SdlHost window;
    RecordingHost recorder(window);
    return play(recorder, [&](const ProgramEnd& end) {
        Demo demo = recorder.demo(end);
        demo.options = ruleOptionsInForce();
        const std::string error = saveDemo(options.record, demo, options.force);
        if (!error.empty()) {
            std::fprintf(stderr, "quendrafel: the demo is lost: %s\n", error.c_str());
            return end.exitStatus != 0 ? end.exitStatus : 1;
        }
        return end.exitStatus;
    });
}

int replay(const Options& options) {
    const DemoParse parsed = readDemoFile(options.replay);
    if (!parsed.demo) {
        if (parsed.line > 0) {
            std::fprintf(stderr, "quendrafel: %s:%d: %s\n", options.replay.c_str(), parsed.line, parsed.error.c_str());
        } else {
            std::fprintf(stderr, "quendrafel: %s: %s\n", options.replay.c_str(), parsed.error.c_str());
        }
        return kUsageError;
    }
    const Demo& demo = *parsed.demo;
    // The demo's rules, whatever the command line says.
    clearRuleOptions();
    for (const std::string& option : demo.options) {
        if (!useRuleOption(option)) {
            std::fprintf(stderr, "quendrafel: %s was played with the option %s, which this game does not know\n",
                         options.replay.c_str(), option.c_str());
            return kUsageError;
        }
    }
    if (!options.force) {
        const std::string mismatch = demoFilesMismatch(demo, ".");
        if (!mismatch.empty()) {
            std::fprintf(stderr, "quendrafel: %s does not fit this folder: %s (--force replays it anyway)\n",
                         options.replay.c_str(), mismatch.c_str());
            return kUsageError;
        }
    }
    SdlHost window;
    ReplayHost replayer(window, demo, options.fast ? ReplayHost::Pace::Fast : ReplayHost::Pace::Game);
    try {
        return play(replayer, [&](const ProgramEnd& end) {
            const std::string verdict = replayVerdict(demo, end, replayer);
            std::printf("%s: %s (last picture %016llx)\n", options.replay.c_str(), verdict.c_str(),
                        static_cast<unsigned long long>(replayer.pictureChecksum()));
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
    Options options;
    int status = 0;
    if (!parseOptions(argc, argv, options, status)) {
        return status;
    }
    try {
        if (!options.record.empty()) {
            return record(options);
        }
        if (!options.replay.empty()) {
            return replay(options);
        }
        SdlHost window;
        return play(window, [](const ProgramEnd& end) { return end.exitStatus; });
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quendrafel: %s\n", failure.what());
        return 1;
    }
}
