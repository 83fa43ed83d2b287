// Word of every file the game opens, for whoever needs to know what a game
// read (a demo recording names and checks them). Nobody listens by default.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quendrafel {

struct OpenedFile {
    std::string_view name;    // as the game asked for it
    const std::string& path;  // where the lookup found it
    bool created;             // missing, so made empty just now
};

using FileOpenedListener = std::function<void(const OpenedFile&)>;

// Replaces the listener; an empty one stops the reports.
void listenToOpenedFiles(FileOpenedListener listener);

// Called by the file operations once a file is open for reading.
void reportOpenedFile(const OpenedFile& file);

}  // namespace quendrafel
