// The game folder as the game sees it: the level list and how a name in it
// turns into a file, through the game's own file rules. The tool reads
// without changing anything; where the game would create a missing file, the
// tool says so.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/items.hpp"
#include "state/levels.hpp"
#include "storage/whole_file.hpp"

namespace quendrafel::maker {

using quendrafel::kMostLevels;

// The names the game reads from a LEV.INI, and the fatal error (if any) with
// which reading it stops the game before the first level.
struct LevelList {
    std::vector<std::string> names;
    std::optional<int> fatalError;
    std::string fatalReason;
    // Lines that end in a line feed alone, and none in a carriage return and
    // line feed.
    bool unixLineEnds = false;
};

LevelList readLevelList(ByteSource& source);
LevelList readLevelList(std::string_view bytes);
// The list file at `path`, opened as the game opens LEV.INI in its folder.
// Nothing when there is no such file.
std::optional<LevelList> readLevelListFile(const std::filesystem::path& path);

// A file as the game meets it, read no further than the game reads.
struct GameFile {
    enum class Outcome {
        kRead,     // `bytes` holds its start, `size` its whole length
        kMissing,  // not there: the game creates it empty
        kStops,    // the game stops with `fatalError`; `problem` says why
    };
    Outcome outcome = Outcome::kMissing;
    std::filesystem::path path;
    std::string bytes;
    std::uint64_t size = 0;
    int fatalError = 0;
    std::string problem;
};

// The file that the name `name` of a level list in `folder` (or a sprite
// name) leads to, looked up as the game does: letters without regard to case,
// "\" as a folder separator, never out of the folder; at most `most` bytes.
GameFile readGameFile(const std::filesystem::path& folder, std::string_view name, std::size_t most);
// A file given by its path, opened as the game opens a file it has found.
GameFile readFileAt(const std::filesystem::path& path, std::size_t most);
// The same from an open stream (standard input): never more than `most`
// bytes are kept.
GameFile readStream(std::FILE* stream, std::size_t most);

// Every name and path the maker prints goes through here, so that a file
// name cannot act on the terminal: C0 and C1 control bytes and DEL spelt out
// as \xHH, a backslash doubled so that the spelling stays unambiguous.
std::string shownName(std::string_view name);
// The same in quotes, as messages show a name from a level list.
std::string quotedName(std::string_view name);

}  // namespace quendrafel::maker
