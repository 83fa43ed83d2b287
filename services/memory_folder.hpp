// The game folder of a build that has no file system of its own (the web
// page): the files the page puts here are all the game finds, and the files
// the game makes stay here. services/file_system_memory.cpp is that build's
// version of the file system's calls.
#pragma once

#include <string>
#include <string_view>

namespace quendrafel::memory_folder {

// Puts a file at `path`, relative to the game folder with "/" between its
// parts, making the folders on the way; a file already there is replaced.
// False for a path that leaves the folder or passes through a file.
bool putFile(std::string_view path, std::string bytes);

// Empties the folder.
void clear();

}  // namespace quendrafel::memory_folder
