/*
 * Writes level names as the text of a level list and tells whether a new name could stand in one.
 * levelNameProblem leans on levelListBytes, feeding its output to the list reader to see whether
 * the name survives.
 */
#include "tools/maker/level_list_text.hpp"

#include <algorithm>

#include "services/file_system.hpp"
#include "services/files.hpp"
#include "state/levels.hpp"
#include "tools/maker/game_files.hpp"

namespace quendrafel::maker {

// Returns the first problem found, or an empty text for a usable name. The caller has to leave the
// entry's own present name out of others, or it would clash with itself.
std::string levelNameProblem(std::string_view name, const std::vector<std::string>& others) {
    if (name.empty()) {
        return "a level needs a name";
    }
    if (name.size() > longestName()) {
        return "a name holds at most " + std::to_string(longestName()) + " bytes";
    }
    // A round trip through the list reader, so its own rules decide. The size test before front()
    // keeps an empty result from being accessed.
    const LevelList read = readLevelList(levelListBytes({std::string(name)}));
    if (read.fatalError || read.names.size() != 1 || read.names.front() != name) {
        return "the game would not read this name back as it is (a comma, quote, or blank at an end)";
    }
    // The outcome of the lookup for these needs no folder: only the name.
    switch (lookUpFile(name, "/").outcome) {
        case FileLookup::Outcome::BadName:
            return "a name cannot hold * or ?";
        case FileLookup::Outcome::Outside:
            return "a name cannot lead out of the game folder (absolute, or climbing with ..)";
        case FileLookup::Outcome::Unnameable:
            return "no file can have this name";
        default:
            break;
    }
    // The last part names the file; "." and ".." name folders.
    const std::size_t separator = name.find_last_of("/\\");
    // A name ending in a separator, such as "MAPS/", leaves this part empty.
    const std::string_view last = separator == std::string_view::npos ? name : name.substr(separator + 1);
    if (last.empty() || last == "." || last == "..") {
        return "a name must end in a file's name (not in \".\", \"..\" or a folder separator)";
    }
    for (std::size_t start = 0; start <= name.size();) {
        // Without the cap, npos + 1 would wrap to 0 and the loop would never end. For "A/BC" the
        // parts are 0 to 1 and 2 to 4, then start is 5 and the loop stops.
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (end - start > file_system::kLongestEntryName) {
            return "no file can have this name (a part longer than " + std::to_string(file_system::kLongestEntryName) +
                   " bytes)";
        }
        start = end + 1;
    }
    const std::string upper = upperCaseName(name);
    if (std::any_of(others.begin(), others.end(),
                    [&upper](const std::string& other) { return upperCaseName(other) == upper; })) {
        return "another file of the folder has this name (names match without regard to case)";
    }
    return "";
}

// Every name gets a line end, the last one too; no names give an empty text.
std::string levelListBytes(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += name;
        text += "\r\n";
    }
    return text;
}

}  // namespace quendrafel::maker
