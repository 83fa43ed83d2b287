#include "launch/campaign.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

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
// player's change. kAbsent stands for a file the update had yet to write,
// kTheirs for a file of the player's that the campaign came to ship later:
// it stays theirs, whatever it holds.
using Recorded = std::map<std::string, std::set<std::string>>;
constexpr const char* kAbsent = "-";
constexpr const char* kTheirs = "+";

// Only tells a changed file from an unchanged one; nobody forges these.
std::string fingerprint(const std::string& bytes) { return hex64(fnv1a64(bytes)) + "-" + std::to_string(bytes.size()); }

bool isCampaignFile(const fs::directory_entry& entry) {
    const fs::path name = entry.path().filename();
    return entry.is_regular_file() && name != kCopyRecordName && name != kStagingMarkName &&
           !sharesTheCampaignsFolder(name);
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

}  // namespace

// One "fingerprint name" a line, a name on several lines while an update
// runs. Empty when the copy has no record.
std::map<std::string, std::set<std::string>> parseCopyRecord(const std::string& text) {
    Recorded prints;
    std::istringstream in(text);
    std::string print;
    std::string name;
    while (in >> print && std::getline(in >> std::ws, name)) {
        prints[name].insert(print);
    }
    return prints;
}

namespace {

Recorded readRecord(const fs::path& copy) {
    const auto text = readWholeFile(copy / kCopyRecordName);
    return text ? parseCopyRecord(*text) : Recorded{};
}

// True when the record says the copy is the shipped campaign, whole: a
// record of an update under way never is.
bool sameAs(const Recorded& record, const Fingerprints& prints) {
    if (record.size() != prints.size()) {
        return false;
    }
    for (const auto& [name, print] : prints) {
        const auto found = record.find(name);
        if (found == record.end() ||
            (found->second != std::set<std::string>{print} && found->second != std::set<std::string>{kTheirs})) {
            return false;
        }
    }
    return true;
}

// True when every file the copy was made with is still as it was made.
bool copyUnchanged(const fs::path& copy, const Recorded& record) {
    for (const auto& [name, prints] : record) {
        if (prints.count(kTheirs) != 0) {
            continue;
        }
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

// Tells the tests' hook what is about to change.
void beforeChange(const CopyOptions& options, const std::string& what) {
    if (options.beforeChange) {
        options.beforeChange(what);
    }
}

// The folders a first copy is written in before it takes its place, named
// so that nothing of the player's can be taken for one.
std::string freshPrefix(const fs::path& copy) { return "." + copy.filename().string() + "-new-"; }

// Where an update writes a file's new content before it takes the file's
// place.
std::string stagedName(const std::string& name) { return "." + name + ".quendrafel-new"; }

// What a safe write adds to a temporary file's name: six letters or digits
// here, up to six digits on Windows.
bool isTemporarySuffix(std::string_view suffix) {
    const auto all = [&](int (*kind)(int)) {
        return std::all_of(suffix.begin(), suffix.end(),
                           [&](char c) { return kind(static_cast<unsigned char>(c)) != 0; });
    };
    return (suffix.size() == 6 && all(isalnum)) || (!suffix.empty() && suffix.size() <= 6 && all(isdigit));
}

// A file this program wrote in the copy of `names` and that a kill left
// there: an update's staged content, the temporary file of a safe write
// ("." NAME "." and six characters), or the mark of a first copy.
bool isOwnLeftover(const std::string& file_name, const std::set<std::string>& names) {
    if (file_name == kStagingMarkName) {
        return true;
    }
    const auto temporaryOf = [&](const std::string& name) {
        const std::string start = "." + name + ".";
        return file_name.size() > start.size() && file_name.compare(0, start.size(), start) == 0 &&
               isTemporarySuffix(std::string_view(file_name).substr(start.size()));
    };
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return file_name == stagedName(name) || temporaryOf(name) || temporaryOf(stagedName(name));
    });
}

// What kills left behind: first copies' folders beside the copy (only those
// that carry the mark) and, in a copy made here, the files this program
// writes there.
std::vector<fs::path> leftovers(const fs::path& copy, const std::map<std::string, std::string>& files,
                                const Recorded& record) {
    std::vector<fs::path> found;
    std::error_code failure;
    const std::string prefix = freshPrefix(copy);
    for (const auto& entry : fs::directory_iterator(copy.parent_path(), failure)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            entry.is_directory(failure) && !entry.is_symlink(failure) &&
            fs::is_regular_file(fs::symlink_status(entry.path() / kStagingMarkName, failure))) {
            found.push_back(entry.path());
        }
    }
    if (record.empty()) {
        return found;  // the player's own folder
    }
    std::set<std::string> names{kCopyRecordName};
    for (const auto& [name, content] : files) {
        names.insert(name);
    }
    for (const auto& [name, prints] : record) {
        names.insert(name);
    }
    for (const auto& entry : fs::directory_iterator(copy, failure)) {
        if (!entry.is_symlink(failure) && entry.is_regular_file(failure) &&
            isOwnLeftover(entry.path().filename().string(), names)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Writes a whole first copy beside `copy` and then puts it in its place, so an
// interrupted copy never leaves half a campaign to play.
std::string installCopy(const std::map<std::string, std::string>& files, const fs::path& copy,
                        const CopyOptions& options) {
    std::error_code failure;
    beforeChange(options, "fresh folder");
    const fs::path fresh = file_system::makeFreshFolder(copy.parent_path(), freshPrefix(copy), failure);
    if (fresh.empty()) {
        return "cannot make a folder beside " + copy.string() + ": " + failure.message();
    }
    // Marked at once: a later start removes a folder of this name only with the mark.
    if (file_system::createEmptyFile((fresh / kStagingMarkName).string()) != file_system::Creation::Made) {
        fs::remove_all(fresh, failure);
        return "cannot write in " + fresh.string();
    }
    Recorded record;
    for (const auto& [name, content] : files) {
        beforeChange(options, name);
        if (std::string problem = writeOrSay(fresh / name, content); !problem.empty()) {
            fs::remove_all(fresh, failure);
            return problem;
        }
        record[name].insert(fingerprint(content));
    }
    beforeChange(options, kCopyRecordName);
    if (std::string problem = writeOrSay(fresh / kCopyRecordName, recordText(record)); !problem.empty()) {
        fs::remove_all(fresh, failure);
        return problem;
    }
    // The fresh folder is private; the copy is the player's like any other.
    fs::permissions(fresh,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    failure);
    beforeChange(options, "copy in place");
    fs::rename(fresh, copy, failure);
    if (failure) {
        const std::string reason = failure.message();
        fs::remove_all(fresh, failure);
        return "cannot put the copy in place at " + copy.string() + ": " + reason;
    }
    // A kill before this leaves the mark in the copy, where the next start removes it.
    beforeChange(options, "mark");
    fs::remove(copy / kStagingMarkName, failure);
    return {};
}

struct Update {
    std::string problem;            // empty when the copy was renewed
    std::vector<std::string> kept;  // the player's files that the campaign now ships too
};

// Renews the shipped files of an unchanged copy in place; every other file
// and folder in it is the player's and stays. All new content is first
// written beside its file, so that a disk too full for it leaves the copy
// as it was. Then the record names both the old and the new content of
// each file before any takes its place, so that a kill at any point leaves
// a copy that the next start still takes for unchanged and renews.
Update updateCopy(const std::map<std::string, std::string>& files, const fs::path& copy, Recorded record,
                  const CopyOptions& options) {
    Update update;
    Recorded after;
    std::vector<std::string> renewed;
    for (const auto& [name, content] : files) {
        const std::string print = fingerprint(content);
        std::error_code failure;
        const bool theirs = record.count(name) != 0 ? record[name].count(kTheirs) != 0
                                                    : fs::exists(fs::symlink_status(copy / name, failure));
        if (theirs) {
            // A file of the player's that the campaign now ships too.
            if (record.count(name) == 0) {
                update.kept.push_back(name);
            }
            record[name] = {kTheirs};
            after[name] = {kTheirs};
            continue;
        }
        if (record.count(name) == 0) {
            record[name].insert(kAbsent);
        }
        record[name].insert(print);
        after[name].insert(print);
        const auto now = readWholeFile(copy / name);
        if (!now || fingerprint(*now) != print) {
            renewed.push_back(name);
        }
    }
    std::error_code failure;
    const auto unstage = [&] {
        for (const std::string& name : renewed) {
            fs::remove(copy / stagedName(name), failure);
        }
    };
    for (const std::string& name : renewed) {
        beforeChange(options, stagedName(name));
        if (std::string problem = writeOrSay(copy / stagedName(name), files.at(name)); !problem.empty()) {
            unstage();
            update.problem = problem;
            return update;
        }
    }
    beforeChange(options, kCopyRecordName);
    if (std::string problem = writeOrSay(copy / kCopyRecordName, recordText(record)); !problem.empty()) {
        unstage();
        update.problem = problem;
        return update;
    }
    for (const std::string& name : renewed) {
        beforeChange(options, name);
        fs::rename(copy / stagedName(name), copy / name, failure);
        if (failure) {
            update.problem = "cannot put " + (copy / name).string() + " in place: " + failure.message();
            return update;
        }
    }
    beforeChange(options, kCopyRecordName);
    update.problem = writeOrSay(copy / kCopyRecordName, recordText(after));
    return update;
}

std::string keptWords(const std::vector<std::string>& kept, const CopyOptions& options) {
    std::string words;
    for (const std::string& name : kept) {
        words += (words.empty() ? "" : ", ") + name;
    }
    return "; your own " + words + (kept.size() == 1 ? " stays" : " stay") + " as it is, though " + options.what +
           " now has a file of that name too";
}

}  // namespace

std::string FolderLock::heldTooLong(const fs::path& file, std::uint64_t patience_ms) {
    return "another game has held " + file.string() + " for " +
           (patience_ms >= 1000 ? std::to_string(patience_ms / 1000) + " s" : std::to_string(patience_ms) + " ms");
}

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

CampaignCopy preparePlayerCopy(const fs::path& shipped, const fs::path& copy, const CopyOptions& options) {
    std::string error;
    const auto files = shippedFiles(shipped, error);
    if (!error.empty()) {
        return {{}, error};
    }
    return preparePlayerCopy(files, copy, options);
}

CampaignCopy preparePlayerCopy(const std::map<std::string, std::string>& files, const fs::path& copy,
                               const CopyOptions& options) {
    const Fingerprints prints = fingerprintsOf(files);
    std::error_code failure;
    // Most starts find the copy as the last one left it: nothing to write, so
    // no lock to take (a read-only folder plays as well as any).
    const bool made = fs::is_directory(copy, failure);
    if (made) {
        const Recorded record = readRecord(copy);
        // A folder without a record was not made here: the player's own.
        if ((record.empty() || sameAs(record, prints)) && leftovers(copy, files, record).empty()) {
            return {copy, {}};
        }
    }
    fs::create_directories(copy.parent_path(), failure);
    if (failure) {
        return {{}, "cannot make " + copy.parent_path().string() + ": " + failure.message()};
    }
    // Games started at once take turns: each sees the copy whole.
    const FolderLock lock(copy.parent_path() / ("." + copy.filename().string() + "-lock"), options.lockPatience_ms,
                          [&] {
                              if (options.say) {
                                  options.say("quendrafel: another game is making or updating " + options.what +
                                              "'s copy in " + copy.string() + "; waiting for it");
                              }
                          });
    if (!lock.held()) {
        if (!made) {
            return {{},
                    lock.busy() ? lock.reason() + ", making " + options.what + "'s copy in " + copy.string() +
                                      "; try again once it is done"
                                : lock.reason()};
        }
        if (const Recorded now = readRecord(copy); now.empty() || sameAs(now, prints)) {
            return {copy, {}};  // only leftovers to clean, another time
        }
        return {copy, "quendrafel: your copy of " + options.what + " in " + copy.string() + " was not updated (" +
                          lock.reason() + "); playing it as it is"};
    }
    const Recorded record = fs::is_directory(copy, failure) ? readRecord(copy) : Recorded{};
    for (const fs::path& left : leftovers(copy, files, record)) {
        beforeChange(options, "leftover " + left.filename().string());
        fs::remove_all(left, failure);
    }
    if (!fs::exists(fs::symlink_status(copy, failure))) {
        if (std::string problem = installCopy(files, copy, options); !problem.empty()) {
            return {{}, problem};
        }
        return {copy, "quendrafel: copied " + options.what + " to " + copy.string()};
    }
    if (!fs::is_directory(copy, failure)) {
        return {{}, copy.string() + " is in the way of " + options.what + "'s copy, and it is not a folder"};
    }
    if (record.empty() || sameAs(record, prints)) {
        return {copy, {}};
    }
    if (!copyUnchanged(copy, record)) {
        return {copy, "quendrafel: " + options.source + " is newer, but you changed your copy in " + copy.string() +
                          ", so it stays as it is; delete that folder for a fresh copy"};
    }
    const Update update = updateCopy(files, copy, record, options);
    if (!update.problem.empty()) {
        return {copy, "quendrafel: " + options.source + " is newer, but your copy in " + copy.string() +
                          " was not updated (" + update.problem + "); playing it as it is"};
    }
    return {copy, "quendrafel: updated your copy of " + options.what + " in " + copy.string() +
                      (update.kept.empty() ? std::string() : keptWords(update.kept, options))};
}

}  // namespace quendrafel::launch
