#include "launch/campaign.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "services/file_system.hpp"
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

// Only tells a changed file from an unchanged one; nobody forges these.
std::string fingerprint(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(text) + "-" + std::to_string(bytes.size());
}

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

// One "fingerprint name" a line. Empty when the copy has no record.
Fingerprints readRecord(const fs::path& copy) {
    Fingerprints prints;
    std::ifstream in(copy / kCopyRecordName);
    std::string print;
    std::string name;
    while (in >> print && std::getline(in >> std::ws, name)) {
        prints[name] = print;
    }
    return prints;
}

// True when every file the copy was made with is still as it was made.
bool copyUnchanged(const fs::path& copy, const Fingerprints& record) {
    for (const auto& [name, print] : record) {
        const auto content = readWholeFile(copy / name);
        if (!content || fingerprint(*content) != print) {
            return false;
        }
    }
    return true;
}

bool writeFile(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    return static_cast<bool>(out);
}

// Writes a whole new copy beside `copy` and then puts it in its place, so an
// interrupted copy never leaves half a campaign to play.
std::string installCopy(const std::map<std::string, std::string>& files, const fs::path& copy) {
    std::error_code failure;
    fs::create_directories(copy.parent_path(), failure);
    if (failure) {
        return "cannot make " + copy.parent_path().string() + ": " + failure.message();
    }
    const fs::path fresh =
        file_system::makeFreshFolder(copy.parent_path(), copy.filename().string() + ".new-", failure);
    if (fresh.empty()) {
        return "cannot make a folder beside " + copy.string() + ": " + failure.message();
    }
    std::string record;
    for (const auto& [name, content] : files) {
        if (!writeFile(fresh / name, content)) {
            fs::remove_all(fresh, failure);
            return "cannot write " + (fresh / name).string();
        }
        record += fingerprint(content) + " " + name + "\n";
    }
    if (!writeFile(fresh / kCopyRecordName, record)) {
        fs::remove_all(fresh, failure);
        return "cannot write " + (fresh / kCopyRecordName).string();
    }
    // The fresh folder is private; the copy is the player's like any other.
    fs::permissions(fresh,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    failure);
    fs::path old;
    if (fs::exists(copy, failure)) {
        old = copy.parent_path() / (copy.filename().string() + ".old");
        fs::remove_all(old, failure);
        fs::rename(copy, old, failure);
        if (failure) {
            fs::remove_all(fresh, failure);
            return "cannot move the old copy " + copy.string() + " aside: " + failure.message();
        }
    }
    fs::rename(fresh, copy, failure);
    if (failure) {
        const std::string reason = failure.message();
        if (!old.empty()) {
            fs::rename(old, copy, failure);
        }
        fs::remove_all(fresh, failure);
        return "cannot put the copy in place at " + copy.string() + ": " + reason;
    }
    if (!old.empty()) {
        fs::remove_all(old, failure);
    }
    return {};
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

CampaignCopy preparePlayerCopy(const fs::path& shipped, const fs::path& copy) {
    std::string error;
    const auto files = shippedFiles(shipped, error);
    if (!error.empty()) {
        return {{}, error};
    }
    std::error_code failure;
    if (!fs::exists(copy, failure)) {
        if (std::string problem = installCopy(files, copy); !problem.empty()) {
            return {{}, problem};
        }
        return {copy, "quendrafel: copied the campaign to " + copy.string()};
    }
    if (!fs::is_directory(copy, failure)) {
        return {{}, copy.string() + " is in the way of the campaign's copy, and it is not a folder"};
    }
    const Fingerprints record = readRecord(copy);
    if (record == fingerprintsOf(files)) {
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
    if (std::string problem = installCopy(files, copy); !problem.empty()) {
        return {{}, problem};
    }
    return {copy, "quendrafel: updated your copy of the campaign in " + copy.string()};
}

}  // namespace quendrafel::launch
