/*
 * Carries a command line to the point where the game can start: prepareToPlay parses it, settles
 * the demo paths and the settings, then lets chooseFolder change into the folder to play in. That
 * order matters, since the current directory belongs to the whole process and relative paths mean
 * something else once it has changed. An exit status in the plan means the program stops there;
 * without one the game plays. Help and version text goes to stdout, all other words to stderr.
 * reportHint serves the other end, after the game has stopped.
 */
#include "launch/launch.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "launch/campaign.hpp"
#include "storage/whole_file.hpp"

namespace quendrafel::launch {

namespace fs = std::filesystem;

namespace {

void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The player's copy of gallery set `id`, or the exit status when there is none.
std::variant<fs::path, int> gallerySet(const LaunchOptions& options, const GalleryFetch& fetch) {
    if (!fetch) {
        say("quendrafel: this build of the game plays at one keyboard only, without a game server or its gallery");
        return kUsageStatus;
    }
    std::string why_none;
    const fs::path campaign_copy = playerCampaignFolder(why_none);
    if (campaign_copy.empty()) {
        say("quendrafel: " + why_none);
        return 1;
    }
    CopyOptions copying;
    copying.say = say;
    // The gallery folder is derived from the campaign copy's path alone; the campaign itself need
    // not have been copied.
    const CampaignCopy made = prepareGallerySet(options.gallery, serverAddress(options),
                                                gallerySetFolder(campaign_copy, options.gallery), fetch, copying);
    // An empty folder makes the message an error, which gets the program's name in front. With a
    // folder the message is a notice and is printed as it stands, since prepareGallerySet's notice
    // already begins with that name.
    if (made.folder.empty()) {
        say("quendrafel: " + made.message);
        return 1;
    }
    if (!made.message.empty()) {
        say(made.message);
    }
    return made.folder;
}

// The folder the game plays in, or the exit status when there is none.
std::optional<int> chooseFolder(const LaunchOptions& options, const GalleryFetch& fetch) {
    // Later choices replace earlier ones: a gallery set replaces the named folder, and the
    // campaign replaces both. No value returned means that the game can play.
    fs::path folder = options.folder;
    if (!options.gallery.empty()) {
        auto set = gallerySet(options, fetch);
        if (const int* status = std::get_if<int>(&set)) {
            return *status;
        }
        folder = std::get<fs::path>(set);
    }
    if (options.campaign) {
        // Looked for from the program's own folder, so the result does not depend on where the
        // player started it.
        const auto shipped = findShippedCampaign(programFolder());
        if (!shipped) {
            say("quendrafel: the shipped campaign is not installed next to this program (" +
                installedCampaignFolder(programFolder()).string() + ")");
            return 1;
        }
        std::string why_none;
        const fs::path copy = playerCampaignFolder(why_none);
        if (copy.empty()) {
            say("quendrafel: " + why_none);
            return 1;
        }
        CopyOptions copying;
        copying.say = say;
        const CampaignCopy made = preparePlayerCopy(*shipped, copy, copying);
        if (made.folder.empty()) {
            say("quendrafel: " + made.message);
            return 1;
        }
        if (!made.message.empty()) {
            say(made.message);
        }
        folder = made.folder;
    }
    if (folder.empty()) {
        return std::nullopt;  // the current folder, as the game always played
    }
    std::error_code failure;
    // The error code keeps a path that cannot be examined from throwing; it ends in one of these
    // two messages instead.
    if (!fs::is_directory(folder, failure)) {
        say("quendrafel: " + std::string(fs::exists(folder, failure) ? "not a folder: '" : "no such folder: '") +
            folder.string() + "'");
        return kUsageStatus;
    }
    // A relative folder is still resolved from the starting directory here; every relative path
    // used after this line starts from the game's folder.
    fs::current_path(folder, failure);
    if (failure) {
        say("quendrafel: cannot play in '" + folder.string() + "': " + failure.message());
        return kUsageStatus;
    }
    return std::nullopt;
}

}  // namespace

Settings chooseSettings(const fs::path& file, const LaunchOptions& options,
                        const std::function<void(const std::string&)>& warn, std::string& error) {
    Settings settings;
    std::error_code failure;
    // A missing file is the ordinary case and gives the defaults without a warning.
    if (!file.empty() && fs::exists(file, failure)) {
        const std::uintmax_t size = fs::file_size(file, failure);
        std::optional<std::string> text;
        // The failure of file_size is tested first because is_regular_file writes to the same
        // error code and would wipe it out.
        if (failure || !fs::is_regular_file(file, failure)) {
            warn(file.string() + ": not a regular file: not read, every setting as by default");
        } else if (size > kLargestSettingsText) {
            // Not even read: readSettings would only refuse it.
            warn(file.string() + ": " + tooLargeWarning(static_cast<std::size_t>(size)));
        } else if (!(text = readWholeFile(file))) {
            warn(file.string() + ": cannot be read: every setting as by default");
        } else {
            SettingsRead read = readSettings(*text);
            for (const std::string& warning : read.warnings) {
                warn(file.string() + ": " + warning);
            }
            settings = read.settings;
        }
    }
    // These two options can only switch something on: without them the file's value stands.
    if (options.bothPlayers) {
        settings.bothPlayers = true;
    }
    if (options.fullscreen) {
        settings.fullscreen = true;
    }
    // Applied last, so a named setting has the final word over the file and the two switches. The
    // first one that fails ends the loop and leaves the settings half applied, so the caller must
    // look at error before using them.
    for (const auto& [name, value] : options.settings) {
        if (std::string problem = applySetting(settings, name, value); !problem.empty()) {
            error = problem;
            break;
        }
    }
    return settings;
}

LaunchPlan prepareToPlay(int argc, const char* const* argv, const GalleryFetch& fetch) {
    // Skips the program's name: "quendrafel --help" has argc 2 and leaves one argument. With argc
    // 0 the range is empty rather than starting past its end. The views point into argv and copy
    // nothing.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    ParsedCommandLine parsed = parseCommandLine(args);
    LaunchPlan plan{parsed.options, {}, std::nullopt};
    if (!parsed.error.empty()) {
        say("quendrafel: " + parsed.error + " (quendrafel --help lists the options)");
        plan.exitStatus = kUsageStatus;
    } else if (plan.options.help) {
        std::fputs(helpText().c_str(), stdout);
        plan.exitStatus = 0;
    } else if (plan.options.version) {
        std::fputs(versionText().c_str(), stdout);
        plan.exitStatus = 0;
    } else {
        // Demo files are named from where the program started, not from
        // the folder it plays in.
        for (std::string* demo : {&plan.options.record, &plan.options.replay}) {
            // Started in /tmp, "run.dem" becomes "/tmp/run.dem". An empty name means no demo and
            // has to stay empty.
            if (!demo->empty()) {
                *demo = fs::absolute(*demo).string();
            }
        }
        std::string error;
        plan.settings = chooseSettings(
            settingsFile(), plan.options, [](const std::string& line) { say("quendrafel: " + line); }, error);
        if (!error.empty()) {
            say("quendrafel: " + error + " (quendrafel --help lists the settings)");
            plan.exitStatus = kUsageStatus;
            // Leaves before chooseFolder, so a mistyped setting neither downloads a set nor makes
            // a copy.
            return plan;
        }
        // Last, because it is the step that may write to the player's disk and that changes the
        // current directory.
        plan.exitStatus = chooseFolder(plan.options, fetch);
    }
    return plan;
}

std::string reportHint(const LaunchOptions& options, const ProgramEnd& end) {
    // The search for the shipped campaign comes last, so the disk is looked at only when the hint
    // would otherwise be given.
    if (options.campaign || !endsForMissingLevelList(end) || !findShippedCampaign(programFolder())) {
        return {};
    }
    return "quendrafel: no level list LEV.INI here; quendrafel --campaign plays the shipped levels";
}

}  // namespace quendrafel::launch
