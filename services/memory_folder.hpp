// The game folder of a build that has no file system of its own (the web
// page): the files the page puts here are all the game finds, and the files
// the game makes stay here. services/file_system_memory.cpp is that build's
// version of the file system's calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quendrafel::memory_folder {

// Puts a file at `path`, relative to the game folder with "/" between its
// parts, making the folders on the way; a file already there is replaced.
// False for a path that leaves the folder or passes through a file.
bool putFile(std::string_view path, std::string bytes);

// Takes away the file or the folder (with everything in it) at `path`;
// false when nothing is there or `path` is the game folder itself.
bool remove(std::string_view path);

// The folder that relative paths start from, as a system's current folder:
// the game folder until `enter` names another folder in it. A path that
// starts with "/" starts from the game folder. False, and the current folder
// unchanged, when `path` is no folder.
bool enter(std::string_view path);
// The current folder's path from the game folder ("" for the game folder).
std::string currentFolder();

// What tells one entry from every other, as long as it lasts; 0 for none.
std::uint64_t identityOf(std::string_view path);

// Empties the folder, which becomes the current one again.
void clear();

}  // namespace quendrafel::memory_folder
