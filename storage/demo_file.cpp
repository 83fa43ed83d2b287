// Demo files on disk: reading, checking a folder against one, and saving;
// the text itself is demo_text.cpp's.
#include "storage/demo_file.hpp"

#include <filesystem>

#include "services/files.hpp"
#include "storage/atomic_write.hpp"

namespace quendrafel {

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
        return DemoParse{std::nullopt, 0, "cannot be read"};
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
        if (fnv1a64(*bytes) != file.checksum) {
            return shown + " (" + found.path + ") differs from the file the demo was recorded with" +
                   (file.created ? " (an empty one)" : "");
        }
    }
    return {};
}

std::string saveDemo(const std::string& path, const Demo& demo, bool overwrite) {
    std::error_code failure;
    if (!overwrite && std::filesystem::exists(std::filesystem::symlink_status(path, failure))) {
        return path + " exists (--force overwrites it)";
    }
    const std::string error = writeFileAtomically(path, writeDemo(demo));
    return error.empty() ? error : "cannot write " + path + ": " + error;
}

}  // namespace quendrafel
