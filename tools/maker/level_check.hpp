// What `check` says about a level or a whole level list: what the game will
// do with it, and whether player 1 alone can take every flag in time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/maker/flight.hpp"
#include "tools/maker/level_map.hpp"
#include "tools/maker/route_search.hpp"

namespace quendrafel::maker {

enum class Severity { kOk, kNote, kWarning, kProblem };

struct Finding {
    Severity severity;
    std::string text;
};

enum class Verdict {
    kCompletable,     // a tour proves it
    kEndsAtOnce,      // no flag: over after the first frame
    kNotCompletable,  // walled-in flags, or no tour within the countdown
    kCannotCheck,     // no start cell later in a list: the start is wherever the last level ended
    kGameStops,       // a fatal error of the game at this level
};

// Whether a verdict lets a campaign pass.
bool passes(Verdict verdict);
const char* verdictText(Verdict verdict);

// Where a level stands: a lone file (it might be the first of a list), the
// first of a list, or a later one.
enum class Position { kAlone, kFirst, kLater };

struct LevelReport {
    std::vector<Finding> findings;
    Verdict verdict = Verdict::kNotCompletable;
    std::optional<Tour> tour;  // the proof, when there is one
    SoloPlay replay;           // the tour played back frame by frame
};

LevelReport checkLevel(const Level& level, Position position);

struct ListEntry {
    int number = 0;  // 1 for the first name of the list
    std::string name;
    std::filesystem::path path;
    bool reached = true;  // false after a level at which the game stops
    int fatalError = 0;   // the fatal error with which the game stops at this level, if it does
    LevelReport report;
};

struct ListReport {
    std::vector<Finding> findings;
    std::vector<ListEntry> entries;
    bool listStopsGame = false;
    int fatalError = 0;  // the list's own fatal error, before the first level
};

// Checks a LEV.INI and every level it names, relative to its folder.
// Returns nothing when the list cannot be read at all.
std::optional<ListReport> checkLevelList(const std::filesystem::path& list_path);

// The sprite files that the game, started in `folder`, would not find: it
// creates them empty and draws their tiles (or craft) as white squares.
std::vector<Finding> missingSprites(const std::filesystem::path& folder);

// The report as `check` prints it; with `plan`, the keys of the tour too.
std::string formatLevelReport(const LevelReport& report, bool plan);
std::string formatFinding(const Finding& finding);

}  // namespace quendrafel::maker
