// quendrafel-server: the relay of online play. Two players' games meet in
// a room and the server passes their messages on, keeps the room's log for
// a player who comes back and for watchers, and, with --site, serves the
// built page too.
#include <sched.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/gallery/admin.hpp"
#include "server/gallery/checker.hpp"
#include "server/gallery/gallery.hpp"
#include "server/server.hpp"
#include "version.hpp"

namespace {

constexpr const char* kProgram = "quendrafel-server";

// The cores this process may run on (taskset, a container's bound), else
// the machine's.
int usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // Process 0 means the caller itself. The call can fail, for instance when the kernel's mask is
    // larger than cpu_set_t, and the machine's count then stands in.
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return CPU_COUNT(&cores);
    }
    // This may be 0 when the count is unknown; the caller's lower bound of one worker absorbs
    // that.
    return static_cast<int>(std::thread::hardware_concurrency());
}

// Options are bound to variables and settings fields, so whatever those hold before parsing is the
// default. After parsing, the site and the gallery are filled in, and serve gets the finished
// settings.
int run(int argc, char** argv) {
    quendrafel::server::ServerSettings settings;
    CLI::App app(
        "The relay server of Quendrafel's online play: rooms for two players and their watchers, "
        "and the game's web page with --site.",
        kProgram);
    app.set_version_flag("--version", std::string(kProgram) + " " + quendrafel::kVersion);
    app.add_option("--port", settings.port, "the TCP port for HTTP and WebSocket (default 8080; 0: any free one)");
    app.add_option("--address", settings.address, "the address to listen on (default 0.0.0.0, every IPv4 one)");
    std::string site;
    // ExistingDirectory refuses a missing folder while parsing. Its description is blanked so that
    // the help shows just DIR as the type.
    app.add_option("--site", site, "also serve the built web page in DIR (build/page/site after bash setup.sh web)")
        ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
        ->type_name("DIR");
    // A reference, so that the options below write into the settings handed to serve and not into
    // a copy.
    auto& limits = settings.limits;
    app.add_option("--reconnect-ms", limits.reconnect_ms,
                   "how long a room waits for a player whose connection is gone (default 30000)")
        ->check(CLI::PositiveNumber);
    app.add_option("--silence-ms", settings.silence_ms,
                   "close a connection that answers nothing this long, not even a ping (default 10000)")
        ->check(CLI::PositiveNumber);
    app.add_option("--idle-ms", limits.idle_ms,
                   "end a room in which nobody sent anything this long (default 900000, 15 minutes)")
        ->check(CLI::PositiveNumber);
    auto& impairment = settings.impairment;
    app.add_option("--test-delay-ms", impairment.delay_ms, "for tests: hold every frame sent this long")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--test-jitter-ms", impairment.jitter_ms,
                   "for tests: and a random time up to this long more, frames keeping their order")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--test-seed", impairment.seed, "for tests: the seed of the random times (default 1)");
    // The gallery of levels: its database, and how long its checker (a
    // child that is this same program) may take.
    std::string database;
    app.add_option("--database", database, "also run the gallery of levels, on this SQLite FILE or postgresql:// URL")
        ->type_name("FILE|URL");
    // Whole seconds, used below for both the processor and the clock limit. Zero passes the check
    // here, while the rates below must be above zero.
    int check_s = 20;
    app.add_option("--check-seconds", check_s,
                   "the gallery's checker may take this long of a core and of the clock per set (default 20)")
        ->check(CLI::NonNegativeNumber);
    double uploads_per_minute = 10;
    app.add_option("--uploads-per-minute", uploads_per_minute,
                   "uploads one address may make to the gallery: this many at once, then this many a minute "
                   "(default 10)")
        ->check(CLI::PositiveNumber);
    // A worker a core, one core left to the server's own thread.
    int check_workers = std::max(1, usableCores() - 1);
    // With 8 usable cores the default is 7 workers. With 1 core, or an unknown count of 0, the
    // subtraction gives 0 or -1 and the maximum lifts it to 1.
    app.add_option("--check-workers", check_workers,
                   "how many sets the gallery checks at once, each on a core (default: the cores it may use but one, "
                   "at least 1)")
        ->check(CLI::PositiveNumber);
    // Each bound is "this many at once, then this many a minute (an hour)".
    double key_uploads_per_hour = 20;
    app.add_option("--key-uploads-per-hour", key_uploads_per_hour,
                   "new sets and versions one maker's key may publish, from any address (default 20)")
        ->check(CLI::PositiveNumber);
    double records_per_minute = 10;
    app.add_option("--records-per-minute", records_per_minute,
                   "records (demos to replay) one address may send to the gallery (default 10)")
        ->check(CLI::PositiveNumber);
    double ratings_per_minute = 20;
    app.add_option("--ratings-per-minute", ratings_per_minute, "ratings one address may give (default 20)")
        ->check(CLI::PositiveNumber);
    double reports_per_hour = 5;
    app.add_option("--reports-per-hour", reports_per_hour, "reports of sets one address may make (default 5)")
        ->check(CLI::PositiveNumber);
    bool no_sandbox = false;
    app.add_flag("--no-sandbox", no_sandbox, "run the gallery's checker without bubblewrap around it");
    std::string test_checker;
    app.add_option("--test-checker", test_checker, "for tests: PROGRAM check-folder DIR is the gallery's checker")
        ->type_name("PROGRAM");
    try {
        // CLI11 also throws for --help and --version, so the handler is their normal way out as
        // well: exit prints what is due and returns the matching status, 0 for those two.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    // The site is left unset without the option; the listening line below tests it to say whether
    // the page is served.
    if (!site.empty()) {
        settings.site = std::filesystem::path(site);
    }
    std::unique_ptr<quendrafel::server::gallery::Gallery> gallery;
    if (!database.empty()) {
        namespace gallery_ns = quendrafel::server::gallery;
        // /proc/self names whichever process reads it, so the link is resolved here, to the path
        // of this running program. Started again with check-folder or replay-folder, that program
        // goes into the modes at the top of main.
        gallery_ns::GallerySettings gallery_settings{database, std::filesystem::read_symlink("/proc/self/exe"), {}};
        gallery_settings.limits.cpu = std::chrono::seconds(check_s);
        gallery_settings.limits.wall = std::chrono::seconds(check_s);
        // Each pair is a rate per second and a burst. The default of 10 uploads a minute becomes
        // about 0.167 a second with 10 at once.
        gallery_settings.uploadLimits = {uploads_per_minute / 60, uploads_per_minute};
        gallery_settings.checkWorkers = check_workers;
        // Hourly bounds divide by 3600: 20 an hour is one more every 180 seconds once the first 20
        // are spent.
        gallery_settings.rates.keyUploads = {key_uploads_per_hour / 3600, key_uploads_per_hour};
        gallery_settings.rates.records = {records_per_minute / 60, records_per_minute};
        gallery_settings.rates.ratings = {ratings_per_minute / 60, ratings_per_minute};
        gallery_settings.rates.reports = {reports_per_hour / 3600, reports_per_hour};
        if (!test_checker.empty()) {
            // Made absolute against the working directory at start, so that a relative name still
            // means the same program if it is used from another directory.
            gallery_settings.checker = std::filesystem::absolute(test_checker);
        }
        if (!no_sandbox) {
            gallery_settings.limits.sandbox = "/usr/bin/bwrap";
            // Tested at start, so that a missing bwrap stops the server before it listens and not
            // at the first upload. The exception ends in main's handler, which prints it and
            // returns 1.
            if (!std::filesystem::exists(gallery_settings.limits.sandbox)) {
                throw std::runtime_error(
                    "the gallery's checker runs in bubblewrap (/usr/bin/bwrap), which is not "
                    "installed; install it, or give --no-sandbox");
            }
        }
        gallery = std::make_unique<gallery_ns::Gallery>(gallery_settings);
        // The handler refers to the local `gallery` pointer, so that pointer has to outlive every
        // request. It is declared outside this block for that reason and lives until run returns.
        // Without --database no handler is set here.
        settings.api = [&gallery](const quendrafel::server::ApiRequest& request) { return gallery->handle(request); };
    }
    // The port is printed from the callback's argument and not from the settings, because with
    // --port 0 the real number is known only once the socket is bound.
    quendrafel::server::serve(settings, [&](std::uint16_t port) {
        std::printf("%s: listening on %s port %u%s\n", kProgram, settings.address.c_str(), static_cast<unsigned>(port),
                    settings.site ? ", serving the page" : "");
        // Standard output into a pipe or file is buffered in blocks, so without the flush a
        // program waiting for this line might not see it.
        std::fflush(stdout);
    });
    return 0;
}

}  // namespace

// The first word picks a mode before any option is parsed, since run's parser does not know these
// words. The folder modes need exactly one argument after the word; with any other count the
// command line falls through to run.
int main(int argc, char** argv) {
    // The gallery's checker, run by the server itself as a child with limits.
    if (argc == 3 && std::string_view(argv[1]) == "check-folder") {
        return quendrafel::server::gallery::checkFolderMain(argv[2]);
    }
    // And its replays of players' records, the demo on standard input.
    if (argc == 3 && std::string_view(argv[1]) == "replay-folder") {
        return quendrafel::server::gallery::replayFolderMain(argv[2]);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "admin") {
        // With nothing after "admin" both pointers are equal and the list is empty.
        return quendrafel::server::gallery::adminMain(std::vector<std::string>(argv + 2, argv + argc));
    }
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        // The address taken, no random bytes from the kernel, no memory.
        std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
        return 1;
    }
}
