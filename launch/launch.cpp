#include "launch/launch.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "launch/campaign.hpp"

namespace quendrafel::launch {

namespace fs = std::filesystem;

namespace {

void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The folder the game plays in, or the exit status when there is none.
std::optional<int> chooseFolder(const LaunchOptions& options) {
    fs::path folder = options.folder;
    if (options.campaign) {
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
    if (!fs::is_directory(folder, failure)) {
        say("quendrafel: " + std::string(fs::exists(folder, failure) ? "not a folder: '" : "no such folder: '") +
            folder.string() + "'");
        return kUsageStatus;
    }
    fs::current_path(folder, failure);
    if (failure) {
        say("quendrafel: cannot play in '" + folder.string() + "': " + failure.message());
        return kUsageStatus;
    }
    return std::nullopt;
}

}  // namespace

LaunchPlan prepareToPlay(int argc, const char* const* argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    ParsedCommandLine parsed = parseCommandLine(args);
    LaunchPlan plan{parsed.options, std::nullopt};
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
            if (!demo->empty()) {
                *demo = fs::absolute(*demo).string();
            }
        }
        plan.exitStatus = chooseFolder(plan.options);
    }
    return plan;
}

std::string reportHint(const LaunchOptions& options, const ProgramEnd& end) {
    if (options.campaign || !endsForMissingLevelList(end) || !findShippedCampaign(programFolder())) {
        return {};
    }
    return "quendrafel: no level list LEV.INI here; quendrafel --campaign plays the shipped levels";
}

}  // namespace quendrafel::launch
