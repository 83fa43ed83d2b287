// The game folder as the game sees it: the level list and how a name in it
// turns into a file. The tool reads these without changing anything; the game
// itself would create a missing level file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrafel::maker {

inline constexpr int kMostLevels = 110;

// The names the game reads from a LEV.INI, and the fatal error (if any) with
// which reading it stops the game before the first level.
struct LevelList {
    std::vector<std::string> names;
    std::optional<int> fatalError;
    std::string fatalReason;
};

LevelList readLevelList(std::string_view bytes);

// Where a level name leads, looked up as the game does it: letters without
// regard to case, "\" as a folder separator, relative to the list's folder.
struct NameLookup {
    enum class Outcome {
        kFound,
        kMissing,   // the game creates it empty and plays that
        kBadName,   // fatal error 64: empty, or holds * or ?
        kNoFolder,  // fatal error 76: a folder on the way does not exist
        kNotAFile,  // fatal error 75: it is a folder
    };
    Outcome outcome = Outcome::kMissing;
    std::filesystem::path path;
};

NameLookup lookUpName(const std::filesystem::path& folder, std::string_view name);

// A name as messages show it, in quotes, control bytes spelt out.
std::string quotedName(std::string_view name);

std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace quendrafel::maker
