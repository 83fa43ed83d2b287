// Whole games on the headless host from arbitrary bytes: a level list, two
// level files and a key script. A game may only end as the rules say (Escape,
// defeat, victory, or a documented fatal error where it belongs), never hang,
// keep both craft on the screen and over level cells in every frame, and
// leave the folder as it was but for empty files made for missing names.
//
// The input is up to four parts separated by two bytes 0xFF: LEV.INI, A.LEV,
// B.LEV (a part that is not there is a missing file) and the keys, two bytes
// each: how many key reads to let pass, then which key.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "flow/flow.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fuzz/support/sprites.hpp"
#include "hosts/headless_host.hpp"
#include "hosts/watched_host.hpp"
#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "services/current_host.hpp"
#include "services/files.hpp"
#include "services/program_end.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/playfield.hpp"

namespace {

using quendrafel::FileLookup;
using quendrafel::FileUse;
using quendrafel::lookupError;
using quendrafel::lookUpFile;
using quendrafel::readFileStart;
using quendrafel::fuzz::fail;
using quendrafel::fuzz::printable;

// Enough for a level or two to be won or lost; then Escape.
constexpr int kFramesPerGame = 250;

quendrafel::KeyPress keyOf(std::uint8_t code) {
    using namespace quendrafel;
    static constexpr std::array<std::uint8_t, 4> kArrows{kScanUp, kScanDown, kScanLeft, kScanRight};
    if (code < 4) {
        return scanKey(kArrows[code]);
    }
    if (code < 9) {
        return characterKey("cyzsx"[code - 4]);
    }
    if (code == 9) {
        return characterKey('p');
    }
    if (code == 10) {
        return kEscapeKey;
    }
    return code < 128 ? characterKey(static_cast<char>(code)) : scanKey(static_cast<std::uint8_t>(code - 128));
}

// The headless host, watched at every frame's delay (both craft drawn).
class GameHost final : public quendrafel::WatchedHost {
public:
    using WatchedHost::WatchedHost;

    int frames() const { return frames_; }
    float lastFrameLevel() const { return level_; }

private:
    static void checkCraft(const quendrafel::Craft& craft) {
        if (craft.x - 10 < 0 || craft.x + 10 > 639 || craft.y - 10 < 0 || craft.y + 10 > 479) {
            fail("a craft's rectangle leaves the screen at (" + std::to_string(craft.x) + ", " +
                 std::to_string(craft.y) + ")");
        }
        const float column = std::floor(craft.x / 20);
        const float row = std::floor(craft.y / 20);
        if (column < 1 || column > 30 || row < 1 || row > 18) {
            fail("a craft is over cell " + std::to_string(column) + ", " + std::to_string(row));
        }
    }

    void frameShown() override {
        using namespace quendrafel;
        ++frames_;
        level_ = gameState.level;
        checkCraft(craft1);
        checkCraft(craft2);
        if (gameState.countdown < 0 || gameState.lives1 < 0 || gameState.lives2 < 0) {
            fail("countdown " + std::to_string(gameState.countdown) + ", lives " + std::to_string(gameState.lives1) +
                 " and " + std::to_string(gameState.lives2));
        }
        float flags = 0;
        for (int column = 1; column <= 30; ++column) {
            for (int row = 1; row <= 18; ++row) {
                flags += playfield(static_cast<float>(column), static_cast<float>(row)) == 2 ? 1 : 0;
            }
        }
        if (objectsLeft != flags) {
            fail("objectsLeft " + std::to_string(objectsLeft) + " with " + std::to_string(flags) + " flags");
        }
        if (frames_ >= kFramesPerGame) {
            inner().pressAtRead(inner().keyReads() + 1, kEscapeKey);
        }
    }

    int frames_ = 0;
    float level_ = 0;
};

std::vector<std::string_view> partsOf(std::string_view input) {
    std::vector<std::string_view> parts;
    while (parts.size() < 3) {
        const std::size_t separator = input.find("\xff\xff");
        if (separator == std::string_view::npos) {
            break;
        }
        parts.push_back(input.substr(0, separator));
        input.remove_prefix(separator + 2);
    }
    parts.push_back(input);
    return parts;
}

// Which fatal error opening the name must be, 0 for none. The folder holds
// no subfolder, and the list no folder separator.
// Where a name leads is the file rules' own matter, tested on its own; here
// the rules only say which error opening the level's file must stop with.
int openingError(const std::string& name) {
    const FileLookup file = lookUpFile(name, ".");
    if (const int error = lookupError(file, FileUse::Bytes)) {
        return error;
    }
    if (file.outcome == FileLookup::Outcome::Found) {
        return readFileStart(file.path, 0).error;
    }
    const std::size_t slash = file.path.rfind('/');
    return file.path.size() - slash - 1 > 255 ? 75 : 0;  // longer than the system's name limit
}

// The file that a level name leads to in the game folder, where the game may
// have created it empty.
std::string madeFile(const std::string& name) {
    const FileLookup file = lookUpFile(name, ".");
    const bool leads_to_file =
        file.outcome == FileLookup::Outcome::Missing || file.outcome == FileLookup::Outcome::Found;
    return leads_to_file && file.path.rfind("./", 0) == 0 ? file.path.substr(2) : "";
}

std::set<std::string> listing() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    quendrafel::fuzz::enterScratchFolder(argc, argv);
    quendrafel::fuzz::writeSpriteFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendrafel;
    const std::vector<std::string_view> parts = partsOf(fuzz::bytesOf(data, size));
    // What an earlier input left, other than the sprites, goes.
    for (const auto& name : listing()) {
        if (std::find(fuzz::kSpriteFiles.begin(), fuzz::kSpriteFiles.end(), name) == fuzz::kSpriteFiles.end()) {
            std::filesystem::remove_all(name);
        }
    }
    // Folder separators could lead out of the scratch folder.
    std::string list(parts[0]);
    std::replace(list.begin(), list.end(), '/', 'X');
    std::replace(list.begin(), list.end(), '\\', 'X');
    fuzz::writeFile("LEV.INI", list);
    if (parts.size() >= 2) {
        fuzz::writeFile("A.LEV", parts[1]);
    }
    if (parts.size() >= 3) {
        fuzz::writeFile("B.LEV", parts[2]);
    }
    const std::set<std::string> before = listing();

    HeadlessHost inner;
    inner.setTimeLimit_us(UINT64_MAX / 2);
    if (parts.size() == 4) {
        std::uint64_t read = 1;
        const std::string_view keys = parts[3];
        for (std::size_t at = 0; at + 1 < keys.size(); at += 2) {
            read += static_cast<std::uint8_t>(keys[at]);
            inner.pressAtRead(read, keyOf(static_cast<std::uint8_t>(keys[at + 1])));
        }
    }
    GameHost host(inner);
    useHost(host);
    int error = 0;
    try {
        runGame();
    } catch (const ProgramEnd& end) {
        if (end.exitStatus != 0) {
            error = std::stoi(end.report.substr(6));
        }
    } catch (const HeadlessStall& stall) {
        fail(std::string("the game hung: ") + stall.what());
    }

    const float level = gameState.level;
    const bool in_list = level >= 1 && level <= gameState.levelCount;
    const std::string name = in_list ? levelFiles.names[static_cast<std::size_t>(std::lround(level))] : "";
    const bool level_built = in_list && host.lastFrameLevel() == level;
    if (error != 0) {
        const bool at_start = level == 0 && (error == 9 || error == 62);
        const bool opening = in_list && !level_built && error == openingError(name);
        const bool no_start =
            in_list && !level_built && error == 5 && level == 1 && host.frames() == 0 && openingError(name) == 0;
        if (!at_start && !opening && !no_start) {
            fail("error " + std::to_string(error) + " at level " + std::to_string(level) + " (\"" + printable(name) +
                 "\"), after " + std::to_string(host.frames()) + " frames");
        }
    } else if (in_list && !level_built) {
        fail("the game ended at the intermission of level " + std::to_string(level));
    } else if (level == 0) {
        fail("the game ended before its first level without an error");
    }

    std::set<std::string> made;
    for (int i = 1; i <= std::min(static_cast<int>(gameState.levelCount), kMostLevels); ++i) {
        made.insert(madeFile(levelFiles.names[static_cast<std::size_t>(i)]));
    }
    for (const auto& entry : listing()) {
        if (before.count(entry) == 0 && (made.count(entry) == 0 || std::filesystem::file_size(entry) != 0)) {
            fail("the game wrote \"" + printable(entry) + "\"");
        }
    }
    return 0;
}
