// Test fixtures: a scratch folder of game files, whole games played in it on
// the headless host, and the file shapes the game reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hosts/headless_host.hpp"
#include "services/current_host.hpp"
#include "services/program_end.hpp"
#include "storage/scratch_folder.hpp"

namespace quendrafel::testing {

// A fresh folder that is the current directory while the object lives.
class GameFolder {
public:
    GameFolder();

    const std::filesystem::path& path() const { return scratch_.path(); }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // LEV.INI holding levelListText(names).
    void writeLevelList(const std::vector<std::string>& names) const;
    // Every file name in the folder, sorted.
    std::vector<std::string> files() const;

private:
    ScratchFolder scratch_{"test"};
};

// Everything under `root`: each path (relative, folders ending in "/") with
// the content of each file, to compare a folder before and after a game.
std::map<std::string, std::string> folderContents(const std::filesystem::path& root);

// How a game ended.
struct GameEnd {
    int exitStatus = -1;
    std::string report;
};

// Plays runGame on `host` until the program ends. A stalled script fails the
// test through the HeadlessStall exception.
GameEnd playGame(HeadlessHost& host);

// Runs `action` with `host` under the services and returns how it ended
// (exit status -1 when it returned normally).
template <typename Action>
GameEnd runOn(HeadlessHost& host, Action&& action) {
    useHost(host);
    try {
        action();
    } catch (const ProgramEnd& end) {
        return GameEnd{end.exitStatus, end.report};
    }
    return GameEnd{};
}

// A level list's text: the names one a line, each ended by carriage return
// and line feed.
std::string levelListText(const std::vector<std::string>& names);
// "L1.LEV" to "L<count>.LEV", a long list's names.
std::vector<std::string> numberedLevelNames(int count);

// A 540-byte level file: every cell 0 except the ones given as
// {column, row} -> value.
std::string levelBytes(const std::map<std::pair<int, int>, int>& cells);

// A 400-byte sprite file from 20 rows of 20 characters, '#' for 1.
std::string spriteBytes(const std::vector<std::string>& rows);

// Writes the five sprite files from simple distinct pictures.
void writeTestSprites(const GameFolder& folder);

// Every name in folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// The text shown in text row `row` (1 to 30), matched against the font; a
// cell that shows no glyph exactly gives '?'.
std::string screenRowText(int row);
// The same for a copy of the screen's bits.
std::string rowTextOf(const std::uint8_t* bits, int row);

}  // namespace quendrafel::testing
