// Demo files on disk: reading, checking a folder against one, and saving;
// the text itself is demo_text.cpp's.
#include "storage/demo_file.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "services/file_system.hpp"
#include "services/files.hpp"
#include "storage/atomic_write.hpp"

namespace quendrafel {

namespace {

// Why a demo file could not be read, as the end of "DEMO: ...".
std::string whyUnreadable(const std::string& path) {
    // The kind is looked up before any open, because opening a FIFO for reading can block until
    // something writes to it.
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
    // Cleared so that a value left by an earlier call cannot be reported; if fopen fails without
    // setting errno, EIO stands in.
    errno = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb"); file != nullptr) {
        // The file opens here although the earlier read gave nothing, so there is no system reason
        // to add.
        std::fclose(file);
        return "cannot be read";
    }
    return "cannot be read: " + systemReason(errno != 0 ? errno : EIO);
}

}  // namespace

// The size is probed first because readRegularFile returns nothing for an oversized file and an
// unreadable one alike. A probe that fails to open is passed over, leaving the reason to
// whyUnreadable after the read.
DemoParse readDemoFile(const std::string& path) {
    {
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

std::optional<std::string> readRegularFile(const std::string& path, std::size_t largest) {
    FileReader reader;
    if (reader.open(path) != 0 || reader.size() > largest) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(reader.size()));
    for (int c = reader.peek(); c != -1; c = reader.peek()) {
        // Checked before the byte is added, so a file of exactly `largest` bytes passes: with a
        // limit of 3, the fourth byte ends the read.
        if (bytes.size() == largest) {
            return std::nullopt;  // it grew while it was read
        }
        bytes += static_cast<char>(c);
        reader.take();
    }
    return bytes;
}

std::string demoFilesMismatch(const Demo& demo, const std::string& folder) {
    for (const DemoFile& file : demo.files) {
        const std::string shown = "\"" + escapedName(file.name) + "\"";
        const FileLookup found = lookUpFile(file.name, folder);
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
        // A created file that is present is compared as well; the note then says that the recorded
        // one was empty.
        if (fnv1a64(*bytes) != file.checksum) {
            return shown + " (" + found.path + ") differs from the file the demo was recorded with" +
                   (file.created ? " (an empty one)" : "");
        }
    }
    return {};
}

std::string saveDemo(const std::string& path, const Demo& demo, bool overwrite) {
    std::error_code failure;
    // symlink_status looks at the link itself, so a link to nothing also counts as existing. If
    // the status cannot be read, exists gives false and the write is attempted.
    if (!overwrite && std::filesystem::exists(std::filesystem::symlink_status(path, failure))) {
        return path + " exists (--force overwrites it)";
    }
    const std::string error = writeFileAtomically(path, writeDemo(demo));
    return error.empty() ? error : "cannot write " + path + ": " + error;
}

}  // namespace quendrafel
