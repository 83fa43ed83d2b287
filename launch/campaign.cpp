#include "launch/campaign.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "services/file_system.hpp"
#include "storage/atomic_write.hpp"
#include "storage/checksum.hpp"
#include "storage/whole_file.hpp"

namespace quendrafel::launch {

namespace fs = std::filesystem;

namespace {

// Installed programs live in <prefix>/bin and their data in
// <prefix>/share/quendrafel; the build sets the way from one to the other.
#ifndef QUENDRAFEL_CAMPAIGN_FROM_PROGRAM
#define QUENDRAFEL_CAMPAIGN_FROM_PROGRAM "../share/quendrafel/campaign"
#endif

// File name -> fingerprint of its content.
using Fingerprints = std::map<std::string, std::string>;
// File name -> the fingerprints it may have and still be as this program
// left it: two while an update is under way, so that an update killed
// half-way is finished at the next start instead of counting as the
// player's change. kAbsent stands for a file the update had yet to write.
using Recorded = std::map<std::string, std::set<std::string>>;
constexpr const char* kAbsent = "-";

// Only tells a changed file from an unchanged one; nobody forges these.
std::string fingerprint(const std::string& bytes) { return hex64(fnv1a64(bytes)) + "-" + std::to_string(bytes.size()); }

bool isCampaignFile(const fs::directory_entry& entry) {
    return entry.is_regular_file() && entry.path().filename() != kCopyRecordName &&
           !sharesTheCampaignsFolder(entry.path().filename());
}

// The shipped files with their contents; empty with `error` set on failure.
std::map<std::string, std::string> shippedFiles(const fs::path& shipped, std::string& error) {
    std::map<std::string, std::string> files;
    std::error_code failure;
    for (const auto& entry : fs::directory_iterator(shipped, failure)) {
        if (!isCampaignFile(entry)) {
            continue;
        }
        auto content = readWholeFile(entry.path());
        if (!content) {
            error = "cannot read " + entry.path().string();
            return {};
        }
        files[entry.path().filename().string()] = std::move(*content);
    }
    if (failure) {
        error = "cannot read " + shipped.string() + ": " + failure.message();
        return {};
    }
    if (files.empty()) {
        error = "no campaign files in " + shipped.string();
    }
    return files;
}

Fingerprints fingerprintsOf(const std::map<std::string, std::string>& files) {
    Fingerprints prints;
    for (const auto& [name, content] : files) {
        prints[name] = fingerprint(content);
    }
    return prints;
}

// One "fingerprint name" a line, a name on several lines while an update
// runs. Empty when the copy has no record.
Recorded readRecord(const fs::path& copy) {
    Recorded prints;
    std::ifstream in(copy / kCopyRecordName);
    std::string print;
    std::string name;
    while (in >> print && std::getline(in >> std::ws, name)) {
        prints[name].insert(print);
    }
    return prints;
}

bool sameAs(const Recorded& record, const Fingerprints& prints) {
    if (record.size() != prints.size()) {
        return false;
    }
    for (const auto& [name, print] : prints) {
        const auto found = record.find(name);
        if (found == record.end() || found->second != std::set<std::string>{print}) {
            return false;
        }
    }
    return true;
}

// True when every file the copy was made with is still as it was made.
bool copyUnchanged(const fs::path& copy, const Recorded& record) {
    for (const auto& [name, prints] : record) {
        const auto content = readWholeFile(copy / name);
        std::error_code failure;
        const bool absent = !content && !fs::exists(fs::symlink_status(copy / name, failure));
        if (content ? prints.count(fingerprint(*content)) == 0 : !(absent && prints.count(kAbsent) != 0)) {
            return false;
        }
    }
    return true;
}

std::string recordText(const Recorded& record) {
    std::string text;
    for (const auto& [name, prints] : record) {
        for (const std::string& print : prints) {
            text += print + " " + name + "\n";
        }
    }
    return text;
}

std::string writeOrSay(const fs::path& file, const std::string& content) {
    const std::string reason = writeFileAtomically(file, content);
    return reason.empty() ? reason : "cannot write " + file.string() + ": " + reason;
}

// The folders a first copy is written in before it takes its place, named
// so that nothing of the player's can be taken for one.
std::string freshPrefix(const fs::path& copy) { return "." + copy.filename().string() + "-new-"; }

// What a first copy killed while it wrote left behind.
void removeLeftovers(const fs::path& copy) {
    std::error_code failure;
    const std::string prefix = freshPrefix(copy);
    for (const auto& entry : fs::directory_iterator(copy.parent_path(), failure)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            entry.is_directory(failure) && !entry.is_symlink(failure)) {
            fs::remove_all(entry.path(), failure);
        }
    }
}

// Writes a whole first copy beside `copy` and then puts it in its place, so an
// interrupted copy never leaves half a campaign to play.
std::string installCopy(const std::map<std::string, std::string>& files, const fs::path& copy) {
    std::error_code failure;
    const fs::path fresh = file_system::makeFreshFolder(copy.parent_path(), freshPrefix(copy), failure);
    if (fresh.empty()) {
        return "cannot make a folder beside " + copy.string() + ": " + failure.message();
    }
    Recorded record;
    for (const auto& [name, content] : files) {
        if (std::string problem = writeOrSay(fresh / name, content); !problem.empty()) {
            fs::remove_all(fresh, failure);
            return problem;
        }
        record[name].insert(fingerprint(content));
    }
    if (std::string problem = writeOrSay(fresh / kCopyRecordName, recordText(record)); !problem.empty()) {
        fs::remove_all(fresh, failure);
        return problem;
    }
    // The fresh folder is private; the copy is the player's like any other.
    fs::permissions(fresh,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    failure);
    fs::rename(fresh, copy, failure);
    if (failure) {
        const std::string reason = failure.message();
        fs::remove_all(fresh, failure);
        return "cannot put the copy in place at " + copy.string() + ": " + reason;
    }
    return {};
}

// Renews the shipped files of an unchanged copy in place; every other file
// and folder in it is the player's and stays. The record first names both
// the old and the new content of each file, so that a kill at any point
// leaves a copy the next start still takes for unchanged and renews.
std::string updateCopy(const std::map<std::string, std::string>& files, const fs::path& copy, Recorded record) {
    Recorded after;
    for (const auto& [name, content] : files) {
        const std::string print = fingerprint(content);
        std::error_code failure;
        if (record.count(name) == 0 && fs::exists(fs::symlink_status(copy / name, failure))) {
            continue;  // a file of the player's that the campaign now ships too
        }
        if (record.count(name) == 0) {
            record[name].insert(kAbsent);
        }
        record[name].insert(print);
        after[name].insert(print);
    }
    if (std::string problem = writeOrSay(copy / kCopyRecordName, recordText(record)); !problem.empty()) {
        return problem;
    }
    for (const auto& [name, prints] : after) {
        const auto now = readWholeFile(copy / name);
        if (now && fingerprint(*now) == *prints.begin()) {
            continue;
        }
        if (std::string problem = writeOrSay(copy / name, files.at(name)); !problem.empty()) {
            return problem;
        }
    }
    return writeOrSay(copy / kCopyRecordName, recordText(after));
}

}  // namespace

fs::path installedCampaignFolder(const fs::path& program_folder) {
    return (program_folder / QUENDRAFEL_CAMPAIGN_FROM_PROGRAM).lexically_normal();
}

std::optional<fs::path> findShippedCampaign(const fs::path& program_folder) {
    if (program_folder.empty()) {
        return std::nullopt;
    }
    for (const fs::path& candidate : {installedCampaignFolder(program_folder), program_folder / "game-data"}) {
        std::error_code failure;
        if (fs::is_regular_file(candidate / "LEV.INI", failure)) {
            return candidate.lexically_normal();
        }
    }
    return std::nullopt;
}

fs::path playerCampaignFolder(const char* xdg_data_home, const char* home) {
    fs::path data_home;
    if (xdg_data_home != nullptr && fs::path(xdg_data_home).is_absolute()) {
        data_home = xdg_data_home;
    } else if (home != nullptr && fs::path(home).is_absolute()) {
        data_home = fs::path(home) / ".local" / "share";
    } else {
        return {};
    }
    return data_home / "quendrafel" / "campaign";
}

fs::path settingsFile(const char* xdg_config_home, const char* home) {
    if (xdg_config_home != nullptr && fs::path(xdg_config_home).is_absolute()) {
        return fs::path(xdg_config_home) / "quendrafel" / "settings";
    }
    if (home != nullptr && fs::path(home).is_absolute()) {
        return fs::path(home) / ".config" / "quendrafel" / "settings";
    }
    return {};
}

CampaignCopy preparePlayerCopy(const fs::path& shipped, const fs::path& copy) {
    std::string error;
    const auto files = shippedFiles(shipped, error);
    if (!error.empty()) {
        return {{}, error};
    }
    std::error_code failure;
    fs::create_directories(copy.parent_path(), failure);
    if (failure) {
        return {{}, "cannot make " + copy.parent_path().string() + ": " + failure.message()};
    }
    // Games started at once take turns: each sees the copy whole.
    const FolderLock lock(copy.parent_path() / ("." + copy.filename().string() + "-lock"));
    if (!lock.reason().empty()) {
        return {{}, lock.reason()};
    }
    removeLeftovers(copy);
    if (!fs::exists(fs::symlink_status(copy, failure))) {
        if (std::string problem = installCopy(files, copy); !problem.empty()) {
            return {{}, problem};
        }
        return {copy, "quendrafel: copied the campaign to " + copy.string()};
    }
    if (!fs::is_directory(copy, failure)) {
        return {{}, copy.string() + " is in the way of the campaign's copy, and it is not a folder"};
    }
    const Recorded record = readRecord(copy);
    if (sameAs(record, fingerprintsOf(files))) {
        return {copy, {}};
    }
    // A folder without a record was not made here: the player's own.
    if (record.empty()) {
        return {copy, {}};
    }
    if (!copyUnchanged(copy, record)) {
        return {copy, "quendrafel: the installed campaign is newer, but you changed your copy in " + copy.string() +
                          ", so it stays as it is; delete that folder for a fresh copy"};
    }
    if (std::string problem = updateCopy(files, copy, record); !problem.empty()) {
        return {{}, problem};
    }
    return {copy, "quendrafel: updated your copy of the campaign in " + copy.string()};
}

}  // namespace quendrafel::launch
