// Writing a whole file so that a failure never costs the file that was there:
// the bytes go to a fresh temporary file next to it, are flushed to the disk
// and only then renamed over it. For the maker's outputs and anything else
// that writes a file of its own (the game itself writes none).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quendrafel {

// What the system said, as a message continues it: "no space left on device".
std::string systemReason(int error_number);

// Writes `bytes` to `path` and returns "" once they are safely there, or the
// reason why not; on failure `path` is as it was and no temporary file is left.
//
// - A new file or a regular one is replaced whole, through a temporary file
//   made exclusively in the same folder; a replaced file keeps its mode.
// - A symbolic link to a regular file replaces the file it points to and
//   stays a link.
// - Anything else that exists (a pipe, a terminal, /dev/stdout) is written in
//   place, as a stream; a folder is refused.
std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same, except that whatever stands at `path` now (a symbolic link, a
// pipe) is replaced by the new file, never written through; a folder is
// refused. For a file written again and again whose place was checked once.
std::string replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quendrafel
