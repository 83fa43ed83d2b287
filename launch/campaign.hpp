// The shipped campaign: where the installed program finds it, and the
// player's own copy of it, which is where --campaign plays. The game may
// create files in the folder it plays in, so it never plays in a system
// folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace quendrafel::launch {

// The folder the running program was started from (its own file's folder).
// This and the player's folder below differ from system to system: in
// launch/places_posix.cpp and launch/places_windows.cpp.
std::filesystem::path programFolder();

// Where an installed program in `program_folder` has its campaign:
// ../share/quendrafel/campaign under the usual install folders.
std::filesystem::path installedCampaignFolder(const std::filesystem::path& program_folder);

// The shipped campaign next to a program in `program_folder`: installed, or in
// a build folder's game-data. Empty when neither holds a LEV.INI.
std::optional<std::filesystem::path> findShippedCampaign(const std::filesystem::path& program_folder);

// Where the player's copy lives: $XDG_DATA_HOME/quendrafel/campaign, or
// ~/.local/share/quendrafel/campaign when XDG_DATA_HOME is unset or not an
// absolute path. Arguments are the variables' values (nullptr when unset);
// empty when neither gives a place.
std::filesystem::path playerCampaignFolder(const char* xdg_data_home, const char* home);

// Where the player's copy lives on this system: from the variables above, or
// on Windows %APPDATA%\Quendrafel\campaign. Empty when the system names no
// place, and `why_none` says so.
std::filesystem::path playerCampaignFolder(std::string& why_none);

// The player's settings file: $XDG_CONFIG_HOME/quendrafel/settings, or
// ~/.config/quendrafel/settings when XDG_CONFIG_HOME is unset or not an
// absolute path; empty when neither gives a place.
std::filesystem::path settingsFile(const char* xdg_config_home, const char* home);
// The settings file on this system: from the variables above, or on Windows
// %APPDATA%\Quendrafel\settings.txt; empty when the system names no place.
std::filesystem::path settingsFile();

// True for the files that ship in the campaign's folder without being part of
// it (on Windows the programs and their documents stand beside the levels),
// and so are not copied.
bool sharesTheCampaignsFolder(const std::filesystem::path& file_name);

// Holds an exclusive lock on `file` (made when missing) while it lives.
// Another holder is waited for at most `patience_ms`; `on_wait` is called
// once when the wait begins. held() is false when the lock was not taken,
// busy() when that was because another holder kept it all that time, and
// reason() says why in words. On Linux flock, on Windows LockFileEx: in
// launch/places_*.cpp.
class FolderLock {
public:
    // reason() when another holder kept the lock all of `patience_ms`, worded
    // the same on every system.
    static std::string heldTooLong(const std::filesystem::path& file, std::uint64_t patience_ms);

    FolderLock(const std::filesystem::path& file, std::uint64_t patience_ms, const std::function<void()>& on_wait);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return handle_ != -1; }
    bool busy() const { return busy_; }
    const std::string& reason() const { return reason_; }

private:
    std::intptr_t handle_ = -1;
    bool busy_ = false;
    std::string reason_;
};

struct CampaignCopy {
    // Empty when the copy could not be made; `message` says why.
    std::filesystem::path folder;
    // For the terminal: what was done, when the player should know it.
    std::string message;
};

struct CopyOptions {
    // How long a start waits for another game that is making or updating
    // the copy before it plays the copy as it is (or stops, without one).
    std::uint64_t lockPatience_ms = 10000;
    // Told at once when such a wait begins, for the terminal.
    std::function<void(const std::string&)> say;
    // For tests: called before each change on the disk, named by what it
    // changes; throwing stops the work right there, as a kill would.
    std::function<void(const std::string&)> beforeChange;
    // What the words call the copied files, and where they come from.
    std::string what = "the campaign";
    std::string source = "the installed campaign";
};

// Makes `copy` a copy of `shipped` when there is none yet, and renews its
// shipped files when the shipped campaign changed since the copy was made,
// unless the player changed one of them: then it is kept as it is. Files and
// folders the player added are never touched, nor is a file of the player's
// whose name the campaign takes up later. A copy that cannot be renewed (a
// read-only folder, a full disk, another game holding the lock) is played
// as it is, and `message` says why it was not renewed.
CampaignCopy preparePlayerCopy(const std::filesystem::path& shipped, const std::filesystem::path& copy,
                               const CopyOptions& options = {});
// The same for files given by name (one folder, no sub-folders) and content,
// as a set from the gallery comes.
CampaignCopy preparePlayerCopy(const std::map<std::string, std::string>& files, const std::filesystem::path& copy,
                               const CopyOptions& options = {});

// The file in a copy that records what it was copied from.
inline constexpr const char* kCopyRecordName = ".quendrafel-copy";
// The record's text read: file name -> the fingerprints it may have (two
// while an update is under way). Empty for a text that holds none.
std::map<std::string, std::set<std::string>> parseCopyRecord(const std::string& text);

// The file that marks a folder in which a first copy is being written: only
// such folders are cleaned up after a kill.
inline constexpr const char* kStagingMarkName = ".quendrafel-staging";

}  // namespace quendrafel::launch
