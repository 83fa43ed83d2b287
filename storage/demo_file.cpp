// Demo files on disk: reading, checking a folder against one, and saving;
// the text itself is demo_text.cpp's.
#include "storage/demo_file.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "services/file_system.hpp"
#include "services/files.hpp"
#include "storage/atomic_write.hpp"
#include "storage/whole_file.hpp"

namespace quendrafel {

namespace {

// Why a demo file could not be read, as the end of "DEMO: ...".
std::string whyUnreadable(const std::string& path) {
    // The kind is looked up before any open, because opening a FIFO can block until a writer
    // comes. Only a regular file goes on to the fopen below.
    switch (file_system::lookAt(path).kind) {
        case file_system::EntryKind::None:
            return "there is no such file";
        case file_system::EntryKind::Folder:
            return "a folder, not a demo";
        case file_system::EntryKind::Other:
            return "not a regular file (a FIFO, a device or a socket)";
        case file_system::EntryKind::File:
            break;
    }
    // A failed fopen need not set errno, so an old value could be reported as the reason. Zero
    // here lets the last line fall back to EIO.
    errno = 0;
    // It opens now although reading it failed, so errno has nothing to tell and the message stays
    // general.
    if (std::FILE* file = std::fopen(path.c_str(), "rb"); file != nullptr) {
        std::fclose(file);
        return "cannot be read";
    }
    return "cannot be read: " + systemReason(errno != 0 ? errno : EIO);
}

}  // namespace

DemoParse readDemoFile(const std::string& path) {
    {
        // Size is asked first because whyUnreadable has no words for a file that is too large.
        // Exactly 64 MB passes, one byte more does not; a file the probe cannot open is left to
        // the read below.
        FileReader probe;
        if (probe.open(path) == 0 && probe.size() > kLargestDemoBytes) {
            return DemoParse{std::nullopt, 0,
                             "larger than " + std::to_string(kLargestDemoBytes >> 20U) + " MB: not a demo"};
        }
    }
    const auto text = readRegularFile(path, kLargestDemoBytes);
    if (!text) {
        return DemoParse{std::nullopt, 0, whyUnreadable(path)};
    }
    return parseDemo(*text);
}

std::string demoFilesMismatch(const Demo& demo, const std::string& folder) {
    for (const DemoFile& file : demo.files) {
        const std::string shown = "\"" + escapedName(file.name) + "\"";
        const FileLookup found = lookUpFile(file.name, folder);
        // Being created excuses only absence: if the file is there, its bytes still have to match
        // the checksum below.
        if (found.outcome == FileLookup::Outcome::Missing && file.created) {
            continue;  // the game makes it again, empty
        }
        if (found.outcome != FileLookup::Outcome::Found) {
            return shown + " is missing from " + folder;
        }
        const auto bytes = readRegularFile(found.path, kLargestDemoBytes);
        if (!bytes) {
            return shown + " (" + found.path + ") cannot be read";
        }
        if (fnv1a64(*bytes) != file.checksum) {
            return shown + " (" + found.path + ") differs from the file the demo was recorded with" +
                   (file.created ? " (an empty one)" : "");
        }
    }
    return {};
}

std::string saveDemo(const std::string& path, const Demo& demo, bool overwrite) {
    std::error_code failure;
    // symlink_status looks at the name itself, so a link counts as existing even when its target
    // is gone.
    if (!overwrite && std::filesystem::exists(std::filesystem::symlink_status(path, failure))) {
        return path + " exists (--force overwrites it)";
    }
    const std::string error = writeFileAtomically(path, writeDemo(demo));
    return error.empty() ? error : "cannot write " + path + ": " + error;
}

std::string DemoRecordingFile::start(const Demo& demo, bool overwrite) {
    namespace fs = std::filesystem;
    std::error_code failure;
    // This is the status of the name, not of what a link leads to. The regular-file test below
    // follows the link, so a link to nothing is refused even with `overwrite`.
    const auto status = fs::symlink_status(path_, failure);
    if (!overwrite && fs::exists(status)) {
        return path_ + " exists (--force overwrites it)";
    }
    // A pipe or a device would take the demo only while someone reads it.
    if (fs::exists(status) && !fs::is_regular_file(fs::status(path_, failure))) {
        return path_ + " is not a regular file; a demo goes only into one";
    }
    // A game played for nothing is worse than no game: the folder must be there.
    const fs::path folder = fs::path(path_).parent_path();
    if (!fs::is_directory(folder, failure)) {
        return "there is no folder " + folder.string() + " for the demo";
    }
    target_ = path_;
    // The link is followed once, here, and later writes go to target_. Writing to path_ instead
    // would replace the link rather than the file behind it.
    if (fs::is_symlink(status)) {
        target_ = fs::canonical(path_, failure).string();
        if (failure) {
            return "cannot record: " + path_ + ": " + failure.message();
        }
    }
    // This first save also sets kept_, so discard has something to remove from here on.
    if (std::string error = save(demo); !error.empty()) {
        return "cannot record: " + error;
    }
    return {};
}

std::string DemoRecordingFile::save(const Demo& demo) {
    // Needs target_, so start must have run. Messages name path_, the name the player gave.
    const std::string error = replaceFileAtomically(target_, writeDemo(demo));
    if (!error.empty()) {
        return "cannot write " + path_ + ": " + error;
    }
    // Moves on only after a successful write, so after a failure it still describes the demo on
    // disk.
    kept_ = demo.end;
    return {};
}

void DemoRecordingFile::discard() {
    std::error_code failure;
    // Without a successful save nothing at target_ is ours, and a file already there stays. The
    // reset makes a second call do nothing.
    if (kept_) {
        std::filesystem::remove(target_, failure);
        kept_.reset();
    }
}

std::string keptDemoWords(const std::string& path, const std::string& error, const std::optional<DemoEnd>& kept,
                          std::uint64_t reads) {
    std::string words = error + "; ";
    if (!kept || kept->reads == 0) {
        return words + path + " holds only the game's start";
    }
    // With kept->reads 120 and `reads` 300 this says "up to key read 120 of 300".
    return words + path + " holds the game up to key read " + std::to_string(kept->reads) + " of " +
           std::to_string(reads) + ", as if the window had closed there, and replays to there";
}

}  // namespace quendrafel
