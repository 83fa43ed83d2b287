// The rules of the names a level list may hold, as the maker writes lists:
// every name levelNameProblem lets through is read back by the game's own
// readLevelList exactly as it was written, and, made as a file beside the
// others, is the file the game's lookup finds for it.
//
// The input is the names, separated by NUL bytes.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_support.hpp"
#include "services/files.hpp"
#include "services/program_end.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/sprites.hpp"
#include "tools/maker/level_list_text.hpp"

namespace {

using quendrafel::fuzz::fail;
using quendrafel::fuzz::printable;

std::string shownNames(const std::vector<std::string>& names) {
    std::string shown;
    for (const std::string& name : names) {
        shown += " [" + printable(name) + "]";
    }
    return shown;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    quendrafel::fuzz::enterScratchFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendrafel;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::filesystem::remove_all(entry.path());
    }
    // The folder's other files: the list and the sprites.
    std::vector<std::string> others{"LEV.INI"};
    for (const std::string_view sprite : kSpriteFiles) {
        others.emplace_back(sprite);
    }
    std::vector<std::string> names;
    std::string_view rest = fuzz::bytesOf(data, size);
    while (!rest.empty() && names.size() < static_cast<std::size_t>(kMostLevels)) {
        const std::size_t end = std::min(rest.find('\0'), rest.size());
        const std::string name(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (maker::levelNameProblem(name, others).empty()) {
            names.push_back(name);
            others.push_back(name);
        }
    }
    if (names.empty()) {
        return 0;
    }

    fuzz::writeFile("LEV.INI", maker::levelListBytes(names));
    gameState = GameState{};
    levelFiles = LevelFiles{};
    try {
        readLevelList();
    } catch (const ProgramEnd& end) {
        fail("the game stops at a list of allowed names (" + end.report + "):" + shownNames(names));
    }
    closeAllFiles();
    if (gameState.levelCount != static_cast<float>(names.size())) {
        fail("the game reads " + std::to_string(gameState.levelCount) + " names of" + shownNames(names));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (levelFiles.names[i + 1] != names[i]) {
            fail("the game reads [" + printable(levelFiles.names[i + 1]) + "] for [" + printable(names[i]) + "]");
        }
    }

    // Each made as a file of its own (those in the folder itself), each found
    // by its own name.
    std::vector<std::string> made;
    for (const std::string& name : names) {
        if (name.find_first_of("/\\") != std::string::npos) {
            continue;
        }
        std::ofstream out(name, std::ios::binary);
        out << name;
        if (!out) {
            fail("an allowed name that no file can have: [" + printable(name) + "]");
        }
        made.push_back(name);
    }
    for (const std::string& name : made) {
        const FileLookup found = lookUpFile(name, ".");
        if (found.outcome != FileLookup::Outcome::Found || found.path != "./" + name) {
            fail("the lookup of [" + printable(name) + "] finds [" + printable(found.path) + "] among" +
                 shownNames(made));
        }
    }
    return 0;
}
