/*
 * Prints the check of a level list to standard output and words the hints that go with it.
 * checkList takes its results from checkLevelList and prints what concerns the whole list first
 * (its findings, the sprites, names that differ in case), then the levels, the count that pass and
 * the campaign. On the way it settles all_pass, which starts from the list and the campaign and
 * can only be lowered by the levels. unfinishedLevels draws on the same ListReport but returns its
 * text instead of printing it.
 */
#include "tools/maker/check_command.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "launch/campaign.hpp"
#include "services/file_system.hpp"
#include "services/files.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/sprite_map.hpp"

namespace quendrafel::maker {

namespace fs = std::filesystem;

const char* levelWord(std::size_t count) { return count == 1 ? "level" : "levels"; }

// Looks in the tool's own folder first, then in the one above it; an empty program folder has no
// parent to try.
std::optional<fs::path> shippedCampaign() {
    const fs::path tool = quendrafel::launch::programFolder();
    auto shipped = quendrafel::launch::findShippedCampaign(tool);
    if (!shipped && !tool.empty()) {
        shipped = quendrafel::launch::findShippedCampaign(tool.parent_path());
    }
    return shipped;
}

std::string shippedSpritesHint() {
    const auto shipped = shippedCampaign();
    return shipped ? "the shipped sprite files are in " + shipped->string()
                   : "the shipped sprite files are in the campaign's folder (share/quendrafel/campaign, or a build's "
                     "game-data)";
}

void printCampaign(const std::string& path, const CampaignFlight& campaign) {
    const std::string shown = shownName(path);
    for (const std::string& line : campaignLines(campaign)) {
        std::printf("%s: %s\n", shown.c_str(), line.c_str());
    }
}

namespace {

// Files the game reads that share their folder with names differing only in
// case: the game reads one of them, and a maker who unpacked a zip over a
// copy spelt otherwise edits the other without seeing it played.
std::vector<Finding> caseTwins(const fs::path& folder, const ListReport& list) {
    std::vector<std::string> read = {"LEV.INI"};
    for (const SpriteFile& sprite : kSpriteFiles) {
        read.emplace_back(sprite.name);
    }
    for (const auto& entry : list.entries) {
        read.push_back(entry.name);
    }
    std::vector<Finding> findings;
    // Paths already dealt with: a list may name one level several times, and its twins would
    // otherwise be reported each time.
    std::set<std::string> told;
    for (const std::string& name : read) {
        const FileLookup lookup = lookUpFile(name, folder.string());
        if (lookup.outcome != FileLookup::Outcome::Found || !told.insert(lookup.path).second) {
            continue;
        }
        const fs::path found(lookup.path);
        const std::string spelt = found.filename().string();
        const auto names = file_system::folderNames(found.parent_path().string());
        if (!names) {
            continue;
        }
        std::vector<std::string> twins;
        for (const std::string& other : *names) {
            // The file itself is left out by its exact spelling; another name that is equal once
            // both are in upper case is a twin.
            if (other != spelt && upperCaseName(other) == upperCaseName(spelt)) {
                twins.push_back(shownName(other));
            }
        }
        if (twins.empty()) {
            continue;
        }
        // Sorted so that the message does not depend on the order in which the folder's names
        // arrive.
        std::sort(twins.begin(), twins.end());
        std::string text = "the game reads " + shownName(lookup.path) + " and never ";
        for (std::size_t i = 0; i < twins.size(); ++i) {
            // Joins the names as "A", "A or B" or "A, B or C".
            text += (i == 0 ? "" : i + 1 == twins.size() ? " or " : ", ") + twins[i];
        }
        text += " beside it, whose name differs only in case";
        findings.push_back({Severity::kWarning, text});
    }
    return findings;
}

}  // namespace

// all_pass is set anew on each call, not combined with its old value, so a caller with several
// lists has to gather the results itself.
std::optional<ListReport> checkList(const std::string& path, bool plan, bool& all_pass) {
    auto list = checkLevelList(path);
    if (!list) {
        all_pass = false;
        return std::nullopt;
    }
    std::printf("%s: %zu %s\n", shownName(path).c_str(), list->entries.size(), levelWord(list->entries.size()));
    for (const auto& finding : list->findings) {
        std::fputs(formatFinding(finding).c_str(), stdout);
    }
    // A bare "LEV.INI" has an empty parent path, which here means the current folder.
    const fs::path folder = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    bool sprite_missing = false;
    for (const auto& finding : missingSprites(folder)) {
        std::fputs(formatFinding(finding).c_str(), stdout);
        // One warning is enough to bring the hint, which is printed once after these findings; a
        // finding of another severity does not bring it.
        sprite_missing = sprite_missing || finding.severity == Severity::kWarning;
    }
    if (sprite_missing) {
        std::fputs(formatFinding({Severity::kWarning, shippedSpritesHint()}).c_str(), stdout);
    }
    for (const auto& finding : caseTwins(folder, *list)) {
        std::fputs(formatFinding(finding).c_str(), stdout);
    }
    all_pass = !list->listStopsGame && list->campaign.winnable;
    int passed = 0;
    // Levels that the game never reaches are reported and counted too, so one that fails still
    // clears all_pass.
    for (const auto& entry : list->entries) {
        std::printf("\nlevel %d: %s (%s)%s\n", entry.number, quotedName(entry.name).c_str(),
                    shownName(entry.path.string()).c_str(), entry.reached ? "" : ", which the game never reaches");
        std::fputs(formatLevelReport(entry.report, plan).c_str(), stdout);
        if (passes(entry.report.verdict)) {
            ++passed;
        } else {
            all_pass = false;
        }
    }
    std::printf("\n%s: %d of %zu %s pass%s\n", shownName(path).c_str(), passed, list->entries.size(),
                levelWord(list->entries.size()), list->listStopsGame ? ", but the list stops the game" : "");
    printCampaign(path, list->campaign);
    return list;
}

// Each piece opens with a line break and an indent, so the text can directly follow a heading; it
// is empty when there is nothing to tell. Levels that are never reached or are over at once are
// passed over.
std::string unfinishedLevels(const ListReport& list) {
    std::string text;
    for (const auto& entry : list.entries) {
        if (!entry.reached || entry.report.verdict == Verdict::kEndsAtOnce) {
            continue;
        }
        const std::string level = "\n  level " + std::to_string(entry.number) + " " + quotedName(entry.name);
        // A missing tour is treated like an incomplete one and told as taking 0 flags. A level
        // with a complete tour is listed only if the campaign stops there, and then with the
        // campaign's reason.
        if (!entry.report.tour || !entry.report.tour->complete) {
            const std::size_t taken = entry.report.tour ? entry.report.tour->taken.size() : 0;
            text += level + ": " + verdictLine(entry.report) + ", its tour takes " + std::to_string(taken) + " " +
                    (taken == 1 ? "flag" : "flags") + " and ends with Escape";
        } else if (list.campaign.stopsAt == entry.number) {
            text += level + ": " + shownName(list.campaign.why);
        }
    }
    return text;
}

}  // namespace quendrafel::maker
