// What `check` decides about a level or a whole level list: what the game
// will do with it, and whether player 1 alone can take every flag in time,
// and at what cost in lives. check_printing words it. Nothing here prints or
// touches a file but the reading of a list and its levels.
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
    kCompletable,        // a tour proves it, losing no life
    kCompletableAtCost,  // a tour proves it, flying into stones
    kEndsAtOnce,         // no flag: over after the first frame, a note rather than a pass
    kNotCompletable,     // proved: no route even through stones, or more stones than player 1 has lives
    kNotDecided,         // no tour found, and none ruled out: the budget, the countdown, the lives
    kCannotCheck,        // no start cell later in a list: the start is wherever the last level ended
    kGameStops,          // a fatal error of the game at this level
};

// Whether a verdict lets a level pass the check.
bool passes(Verdict verdict);

// Where a level stands: a lone file (it might be the first of a list), the
// first of a list, or a later one.
enum class Position { kAlone, kFirst, kLater };

// What player 1 brings into a level: the purse that the tours before it
// leave, which the search flies with, and the richest that any flight of
// the levels before could leave (the lives held and the points towards the
// next one), which the proofs count with.
struct Arrival {
    Purse purse;
    Purse richest;
    // The level before whose tour did not take every flag: the purse is then
    // the game's start, a guess; 0 when it is known.
    int guessedAfter = 0;
};

// What the search and the lives proof found out about a level's tour: the
// facts its verdict rests on, for check_printing to word.
struct TourFacts {
    enum class Outcome {
        kTour,           // a tour takes every flag, and the flight model confirms it
        kNoLifeLeft,     // the levels before take every life player 1 could bring
        kBeyondReach,    // flags that no flight reaches even through stones
        kTooManyStones,  // no tour found, and every tour needs more stones than player 1 has lives
        kOutOfBudget,    // the search stopped at its budget
        kNoTourFound,    // no tour found, nothing ruled out
        kLivesRunOut,    // the tour found loses the last life
        kModelDiffers,   // the tour found did not hold in the flight model (a fault of this tool)
    };
    Outcome outcome = Outcome::kNoTourFound;
    std::vector<Place> walledIn;  // flags not reachable without a stone
    std::vector<Place> noRoute;   // not even through stones
    int flags = 0;
    int fewestStones = 0;  // that any tour flies into at least
    int mostLives = 0;     // the most lives player 1 can have to lose here
    bool proved = false;   // kLivesRunOut: the bound rules out every tour too
    bool hasStones = false;
    bool hasPads = false;
    std::size_t budget = 0;
    int attemptCountdown = 0;  // where the best attempt leaves the countdown, when it is no tour
    Arrival arrival;
};

struct LevelReport {
    std::vector<Finding> findings;  // the file, the start and the cells; the tour's are in `facts`
    Verdict verdict = Verdict::kNotCompletable;
    std::optional<TourFacts> facts;  // when a tour was looked for
    std::optional<Tour> tour;        // the proof, or the best attempt (most flags)
    SoloPlay replay;                 // the tour played back frame by frame
    int livesLost = 0;               // the stones the proof flies into
    int fewestStones = 0;            // that any tour flies into at least
    bool beyondReach = false;        // a flag that no flight reaches even through stones
    std::size_t states = 0;          // what the search visited
};

// A level on its own, or in a list with what player 1 brings into it; the
// search visits at most `state_budget` states.
LevelReport checkLevel(const Level& level, Position position, const Arrival& arrival = {},
                       std::size_t state_budget = kStateBudget);

struct ListEntry {
    int number = 0;  // 1 for the first name of the list
    std::string name;
    std::filesystem::path path;
    bool reached = true;         // false after a level at which the game stops
    int fatalError = 0;          // the fatal error with which the game stops at this level, if it does
    std::optional<Level> level;  // as read, when it was
    LevelReport report;
};

// The list flown as one game: player 1 begins with 3 lives, and each
// level's tour begins with the lives and points the last one left.
struct CampaignFlight {
    bool winnable = false;  // every level's tour flown in turn ends in victory
    // No flight of player 1 alone wins it, as `proof` says; without it, only
    // the tours found fail.
    bool proven = false;
    std::string proof;
    int livesLost = 0;            // the stones of all the tours flown
    int livesGained = 0;          // extra lives from points
    int fewestLives = 0;          // the fewest player 1 has at any point
    int levelsFlown = 0;          // the levels whose tour was flown to its end
    int stopsAt = 0;              // the level the campaign does not get past, 0 for none
    std::string why;              // why it does not
    std::vector<int> overAtOnce;  // the levels without a flag, each over after its first frame
};

struct ListReport {
    std::vector<Finding> findings;
    std::vector<ListEntry> entries;
    bool listStopsGame = false;
    int fatalError = 0;  // the list's own fatal error, before the first level
    CampaignFlight campaign;
};

// Flies the tours of `entries` one after another as one game.
CampaignFlight flyCampaign(const std::vector<ListEntry>& entries, bool list_stops_game);

// Checks a LEV.INI and every level it names, relative to its folder, each
// level with what the tours before it carry in. Returns nothing when the
// list cannot be read at all.
std::optional<ListReport> checkLevelList(const std::filesystem::path& list_path);

// The sprite files that the game, started in `folder`, would not find: it
// creates them empty and draws their tiles (or craft) as white squares.
std::vector<Finding> missingSprites(const std::filesystem::path& folder);

}  // namespace quendrafel::maker
