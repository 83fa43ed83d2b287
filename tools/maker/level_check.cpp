/*
 * Turns a level, or a level list with the levels it names, into findings and a verdict on whether
 * player 1 alone can take every flag. checkLevel describes the file, start and cells first; given
 * a start and a flag, decideTour runs the search and replays its keys in the flight model, which
 * can overrule it. checkLevelList works in list order, because the purse a tour leaves and the
 * running totals of points and stones shape the next level's Arrival. flyCampaign then flies the
 * finished reports as one game, and when a level stops it, proveLost looks for a reason that holds
 * for any flight.
 */
#include "tools/maker/level_check.hpp"

#include <algorithm>
#include <map>

#include "services/program_end.hpp"
#include "tools/maker/check_printing.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/sprite_map.hpp"

namespace quendrafel::maker {

namespace {

// Space and DEL fall outside the range, so 65 gives "byte 65 ('A')" but 32 gives just "byte 32".
std::string byteShown(int value) {
    std::string text = "byte " + std::to_string(value);
    if (value >= 0x21 && value < 0x7F) {
        text += " ('" + std::string(1, static_cast<char>(value)) + "')";
    }
    return text;
}

void add(LevelReport& report, Severity severity, std::string text) {
    report.findings.push_back({severity, std::move(text)});
}

void describeFileShape(const Level& level, LevelReport& report) {
    if (level.fileBytes < kLevelBytes) {
        // Cells are stored column by column, so the file's length is also the zero-based index of
        // the first cell it lacks. An empty file gives column 1, row 1; a length of kRows gives
        // column 2, row 1.
        const int k = static_cast<int>(level.fileBytes);
        add(report, Severity::kWarning,
            "the file is " + std::to_string(k) + " bytes, not " + std::to_string(kLevelBytes) + ": the " +
                std::to_string(kLevelBytes - k) + " cells from " + cellPlace(1 + k / kRows, 1 + k % kRows) +
                " on read as -1 and act as empty");
    } else if (level.fileBytes > kLevelBytes) {
        add(report, Severity::kWarning,
            "the file is " + std::to_string(level.fileBytes) + " bytes, not " + std::to_string(kLevelBytes) +
                ": the game reads only the first " + std::to_string(kLevelBytes));
    }
}

void describeMeaninglessCells(const Level& level, LevelReport& report) {
    // Keyed by value, so each meaningless byte gets one warning with its places, in ascending
    // order of the byte.
    std::map<int, std::vector<Place>> by_value;
    for (int column = 1; column <= kColumns; ++column) {
        for (int row = 1; row <= kRows; ++row) {
            const int value = level.at(column, row);
            // Cells past the end of a short file are left out: describeFileShape has already
            // counted them.
            if (value != kPastEnd && levelSymbolOf(value) == '?') {
                by_value[value].push_back({column, row});
            }
        }
    }
    bool digits = false;
    for (const auto& [value, places] : by_value) {
        add(report, Severity::kWarning,
            plural(places.size(), "cell holds ", "cells hold ") + byteShown(value) +
                ", which means nothing and acts as empty: " + listPlaces(places));
        // These are the character codes 48 to 53, not the cell values 0 to 5. The result is
        // gathered over the loop so that the note comes at most once.
        digits = digits || (value >= '0' && value <= '5');
    }
    if (digits) {
        add(report, Severity::kNote,
            "cells hold the bytes 0 to 5, not the digits '0' to '5': draw a map and build it with "
            "\"quendrafel-maker level build\"");
    }
}

// Says where both craft begin; false when the level has no start cell.
bool describeStart(const std::vector<Place>& starts, Position position, LevelReport& report) {
    if (starts.empty()) {
        switch (position) {
            case Position::kFirst:
                add(report, Severity::kProblem,
                    "no start cell: as the first level the game stops in its first frame with fatal error 5");
                report.verdict = Verdict::kGameStops;
                break;
            case Position::kLater:
                add(report, Severity::kProblem,
                    "no start cell: both craft begin where the previous level left them, so no tour can be "
                    "checked");
                report.verdict = Verdict::kCannotCheck;
                break;
            // A lone file may stand anywhere in a list, so the finding names both outcomes and the
            // verdict stays open.
            case Position::kAlone:
                add(report, Severity::kProblem,
                    "no start cell: as the first level the game would stop in its first frame with fatal error 5; "
                    "later in a list both craft begin where the previous level left them");
                report.verdict = Verdict::kCannotCheck;
                break;
        }
        return false;
    }
    // back() relies on the return above for an empty list, and on startCells giving the cells in
    // column order.
    const Place start = starts.back();
    if (starts.size() == 1) {
        add(report, Severity::kOk, "start at " + cellPlace(start.column, start.row));
    } else {
        add(report, Severity::kWarning,
            plural(starts.size(), "start cell", "start cells") + " (" + listPlaces(starts) +
                "): the last in column order counts, so both craft start at " + cellPlace(start.column, start.row));
    }
    return true;
}

void describeContents(const Level& level, LevelReport& report) {
    const int flags = flagCount(level);
    if (flags == 0) {
        add(report, Severity::kNote, "no flag: the level is over after its first frame");
    } else {
        const auto count = [&](int kind) { return static_cast<std::size_t>(cellCount(level, kind)); };
        add(report, Severity::kOk,
            plural(static_cast<std::size_t>(flags), "flag", "flags") + ", " + plural(count(kPoint), "point", "points") +
                ", " + plural(count(kPad), "landing pad", "landing pads") + ", " +
                plural(count(kStone), "stone", "stones"));
    }
}

// Whether player 1 alone can take every flag with what it brings, and what
// the verdict rests on.
void decideTour(const Level& level, const Arrival& arrival, std::size_t state_budget, LevelReport& report) {
    using Outcome = TourFacts::Outcome;
    // Reaches the report only through the moves below, so each way out of this function has to
    // move it; otherwise report.facts stays empty, as if no tour had been looked for.
    TourFacts facts;
    facts.walledIn = unreachableFlags(level);
    facts.flags = flagCount(level);
    facts.hasStones = cellCount(level, kStone) > 0;
    facts.hasPads = cellCount(level, kPad) > 0;
    facts.budget = state_budget;
    facts.arrival = arrival;
    facts.mostLives = mostLives(level, arrival.richest);
    if (arrival.richest.lives <= 0) {
        // The stones of the levels before take every life that player 1
        // could bring: the game is lost before this level.
        facts.outcome = Outcome::kNoLifeLeft;
        // Returning before the search leaves report.tour empty and report.fewestStones at 0.
        report.verdict = Verdict::kNotCompletable;
        report.facts = std::move(facts);
        return;
    }
    TourSearch found = searchTour(level, arrival.purse, state_budget);
    // Copied rather than moved, because found.noRoute is tested again below to choose the outcome.
    facts.noRoute = found.noRoute;
    facts.fewestStones = found.fewestStones;
    report.states = found.states;
    report.fewestStones = found.fewestStones;
    // Spending every life loses the game: the last stone cannot take the
    // last flag in the same frame.
    const bool too_many_stones = found.fewestStones >= facts.mostLives;
    const auto decide = [&](Outcome outcome, Verdict verdict) {
        facts.outcome = outcome;
        report.verdict = verdict;
    };
    // Tested first, since a flag out of reach settles the level whatever the lives or the budget.
    if (!found.noRoute.empty()) {
        decide(Outcome::kBeyondReach, Verdict::kNotCompletable);
        report.beyondReach = true;
    } else if (!found.tour.complete) {
        // With mostLives at 3, a fewestStones of 3 already rules out every tour. A value of 2
        // leaves the question open, and the finding then tells a spent budget from a search that
        // ended without a tour.
        if (too_many_stones) {
            decide(Outcome::kTooManyStones, Verdict::kNotCompletable);
        } else {
            decide(found.outOfBudget ? Outcome::kOutOfBudget : Outcome::kNoTourFound, Verdict::kNotDecided);
        }
    } else {
        // The replay has to start with the purse that the search flew with, or the lives could run
        // differently and the comparison below would say nothing about the search.
        report.replay = playSolo(level, found.tour.keys, {}, arrival.purse);
        const auto stones = static_cast<int>(found.tour.stones.size());
        // A loss with lives still in the purse does not belong here: it falls to the next branch,
        // as a disagreement between search and flight model.
        if (report.replay.end == SoloPlay::End::kLost && report.replay.purse.lives == 0) {
            // One tour that runs out of lives proves nothing about other tours; only the bound on
            // stones turns this into a proof.
            facts.proved = too_many_stones;
            decide(Outcome::kLivesRunOut, too_many_stones ? Verdict::kNotCompletable : Verdict::kNotDecided);
        } else if (report.replay.end != SoloPlay::End::kCompleted || report.replay.frames != found.tour.frames ||
                   report.replay.stonesHit != stones || too_many_stones) {
            // A tour that the bound rules out, too, can only be a fault of
            // this tool: neither verdict then.
            decide(Outcome::kModelDiffers, Verdict::kNotDecided);
            // With report.tour left empty, checkLevelList goes on with a guessed purse and
            // flyCampaign stops at this level.
            report.facts = std::move(facts);
            return;  // no tour to show
        } else {
            report.livesLost = stones;
            decide(Outcome::kTour, stones == 0 ? Verdict::kCompletable : Verdict::kCompletableAtCost);
        }
    }
    // Replays a failed attempt only to learn where its countdown ends. When nothing was taken,
    // attemptCountdown stays 0.
    if (facts.outcome != Outcome::kTour && !found.tour.taken.empty()) {
        facts.attemptCountdown = playSolo(level, found.tour.keys, {}, arrival.purse).last.countdown;
    }
    // Moved only here, after the last use of found.tour. It may hold an incomplete attempt, so
    // readers have to test tour->complete as well as the optional.
    report.tour = std::move(found.tour);
    report.facts = std::move(facts);
}

}  // namespace

// A level that ends at once does not pass, so flyCampaign has to deal with kEndsAtOnce before it
// asks here.
bool passes(Verdict verdict) { return verdict == Verdict::kCompletable || verdict == Verdict::kCompletableAtCost; }

// Collects the findings that need no flight first, then returns early when the start or the flags
// are missing, so decideTour can count on having both.
LevelReport checkLevel(const Level& level, Position position, const Arrival& arrival, std::size_t state_budget) {
    LevelReport report;
    describeFileShape(level, report);
    const auto starts = startCells(level);
    const bool no_flag = flagCount(level) == 0;
    // A stone or a point keeps a later level out of this shortcut: the unknown resting place might
    // touch one, so such a level goes on to describeStart and ends as kCannotCheck.
    if (starts.empty() && no_flag && position == Position::kLater && cellCount(level, kStone) == 0 &&
        cellCount(level, kPoint) == 0) {
        // Both craft stay where the last level left them, at rest, for the
        // one frame: no cell there can act.
        add(report, Severity::kNote, "no start cell: both craft stay where the previous level left them");
        describeContents(level, report);
        describeMeaninglessCells(level, report);
        report.verdict = Verdict::kEndsAtOnce;
        return report;
    }
    const bool has_start = describeStart(starts, position, report);
    describeContents(level, report);
    describeMeaninglessCells(level, report);
    if (!has_start) {
        // describeStart has already set the verdict for this case.
        return report;
    }
    if (no_flag) {
        // A fresh report says kNotCompletable, so the verdict has to be set before this return.
        report.verdict = Verdict::kEndsAtOnce;
        return report;
    }
    decideTour(level, arrival, state_budget, report);
    return report;
}

// Each level's result feeds the next one's arrival, so the loop cannot skip or reorder entries.
std::optional<ListReport> checkLevelList(const std::filesystem::path& list_path) {
    const auto names = readLevelListFile(list_path);
    if (!names) {
        return std::nullopt;
    }
    ListReport list;
    // Names that were read despite a fatal error are still checked below; their entries are only
    // marked as not reached.
    if (names->fatalError) {
        list.findings.push_back({Severity::kProblem, "the game stops before the first level with fatal error " +
                                                         std::to_string(*names->fatalError) + " (" +
                                                         names->fatalReason + ")"});
        list.listStopsGame = true;
        list.fatalError = *names->fatalError;
    }
    if (names->names.empty() && !names->fatalError) {
        list.findings.push_back(
            {Severity::kWarning, "the list names no level: the game goes straight to its victory screen"});
    }
    if (names->unixLineEnds) {
        list.findings.push_back(
            {Severity::kNote, "lines end in a line feed alone; lists are written with carriage return and line feed"});
    }
    // A bare file name has an empty parent path, which would otherwise not name the current
    // folder.
    const std::filesystem::path folder = list_path.parent_path().empty() ? "." : list_path.parent_path();
    bool reached = !list.listStopsGame;
    // What player 1 brings into each level: the purse that the tours so far
    // leave, and the richest purse any flight could leave, for the proofs:
    // three lives, one more for every 25 points on the levels so far, one
    // fewer for each stone that those levels need at least.
    Arrival arrival;
    int points_before = 0;
    int stones_before = 0;
    for (std::size_t i = 0; i < names->names.size(); ++i) {
        const Purse start;
        // With 60 points and 1 stone before this level, the richest purse holds 3 + 60 / 25 - 1 =
        // 4 lives and 10 points towards the next. Too many stones can bring the lives to 0 or
        // below, which decideTour takes as a lost game.
        arrival.richest = {start.lives + points_before / kPointsPerLife - stones_before, points_before,
                           points_before % kPointsPerLife};
        // A guess starts from 3 lives and no points, capped by the bound: richest lives of 2 give
        // 2, richest lives of 5 still give 3.
        if (arrival.guessedAfter > 0) {
            // The guess never holds more than any flight could bring.
            arrival.purse = {std::min(start.lives, arrival.richest.lives), 0, 0};
        }
        ListEntry entry;
        entry.number = static_cast<int>(i) + 1;
        entry.name = names->names[i];
        entry.reached = reached;
        const Position position = i == 0 ? Position::kFirst : Position::kLater;
        GameFile file = readGameFile(folder, entry.name, kLevelBytes);
        entry.path = file.path;
        // A reference into entry, so whatever the cases below assign lands in the entry that is
        // pushed at the end.
        LevelReport& report = entry.report;
        switch (file.outcome) {
            case GameFile::Outcome::kStops:
                add(report, Severity::kProblem,
                    file.problem + (file.fatalError == kBadFileName ? " after the level's intermission" : ""));
                report.verdict = Verdict::kGameStops;
                entry.fatalError = file.fatalError;
                break;
            case GameFile::Outcome::kMissing:
                if (position == Position::kFirst) {
                    add(report, Severity::kProblem,
                        "the file does not exist: the game creates it empty and, with no start cell in the first "
                        "level, stops in its first frame with fatal error 5");
                    report.verdict = Verdict::kGameStops;
                    entry.fatalError = kIllegalFunctionCall;
                } else {
                    add(report, Severity::kNote,
                        "the file does not exist: the game creates it empty, and a level without flags is over "
                        "after its first frame");
                    // entry.level stays empty and the arrival is untouched: a level created empty
                    // gives no points and costs no lives.
                    report.verdict = Verdict::kEndsAtOnce;
                }
                break;
            case GameFile::Outcome::kRead: {
                Level level = levelFromBytes(file.bytes);
                // describeFileShape judges by this field, so it has to hold the file's own size
                // before checkLevel runs.
                level.fileBytes = static_cast<std::size_t>(file.size);
                report = checkLevel(level, position, arrival);
                // Added after the check, because the richest purse covers only the levels before.
                // The level's own points come in through mostLives.
                points_before += cellCount(level, kPoint);
                // Stays unchanged for a level that was not searched, as its fewestStones is 0; the
                // bound then remains on the generous side.
                stones_before += report.fewestStones;
                // Once a guess has been made, guessedAfter is never cleared, so it keeps naming
                // the first level whose tour failed and later tours do not replace the guess.
                if (report.tour && report.tour->complete && arrival.guessedAfter == 0) {
                    const SoloPlay play = playSolo(level, report.tour->keys, {}, arrival.purse);
                    if (play.end == SoloPlay::End::kCompleted) {
                        arrival.purse = play.purse;
                    } else {
                        // A complete tour can still lose the last life in the replay. The richest
                        // purse emptied here is worked out afresh at the top of the next round.
                        arrival = {start, {}, entry.number};
                    }
                } else if (report.verdict != Verdict::kEndsAtOnce && arrival.guessedAfter == 0) {
                    // A level that ends at once is left out, since it passes the purse on as it
                    // came.
                    arrival = {start, {}, entry.number};
                }
                entry.level = std::move(level);
                if (report.verdict == Verdict::kGameStops) {
                    entry.fatalError = kIllegalFunctionCall;  // a first level without a start cell
                }
                break;
            }
        }
        // Takes effect from the next entry on: the level that stops the game keeps its own reached
        // mark. The report is read before the move below, because it lives inside entry.
        if (report.verdict == Verdict::kGameStops) {
            reached = false;
        }
        list.entries.push_back(std::move(entry));
    }
    // Runs after the loop, since proveLost may need the reports of levels beyond the one where the
    // flight stops.
    list.campaign = flyCampaign(list.entries, list.listStopsGame);
    return list;
}

namespace {

// Why no flight of player 1 alone wins the list, when that is certain: the
// game stops at a level, a flag is out of reach, or the stones that the
// levels so far need at least take every life that their points can give.
void proveLost(const std::vector<ListEntry>& entries, CampaignFlight& flight) {
    // Both totals include the level being looked at, unlike points_before and stones_before in
    // checkLevelList.
    int points = 0;
    int stones = 0;
    for (const ListEntry& entry : entries) {
        const LevelReport& report = entry.report;
        if (entry.level) {
            points += cellCount(*entry.level, kPoint);
        }
        stones += report.fewestStones;
        // With 30 points and 4 stones so far, most is 3 + 30 / 25 = 4, and 4 stones take all of
        // them. Equality is enough for the proof, because losing the last life loses the game.
        const int most = Purse{}.lives + points / kPointsPerLife;
        std::string reason;
        if (!entry.reached) {
            return;  // an earlier level stops the game, and that was seen
        }
        if (report.verdict == Verdict::kGameStops) {
            reason = "the game stops there";
        } else if (report.beyondReach) {
            reason = "a flag cannot be reached even through stones";
        } else if (stones >= most) {
            reason = std::string("any flight of ") +
                     (entry.number == 1 ? "level 1" : "levels 1 to " + std::to_string(entry.number)) +
                     " flies into at least " + plural(static_cast<std::size_t>(stones), "stone", "stones") +
                     ", and player 1 has at most " + plural(static_cast<std::size_t>(most), "life", "lives") +
                     " to lose by then";
        } else {
            continue;
        }
        // The walk starts at the first level whatever level stopped the flight, so the proof may
        // name a later one: a flight stopped at level 2 can be proved lost by a flag out of reach
        // at level 5. If no entry gives a reason, proven stays false.
        flight.proven = true;
        flight.proof = "no flight gets past level " + std::to_string(entry.number) + ": " + reason;
        return;
    }
}

}  // namespace

CampaignFlight flyCampaign(const std::vector<ListEntry>& entries, bool list_stops_game) {
    CampaignFlight flight;
    Purse purse;
    // Starts at the opening lives, so a list whose levels all end at once still reports a true
    // minimum.
    flight.fewestLives = purse.lives;
    if (list_stops_game) {
        flight.why = "the game stops before the first level";
        flight.proven = true;
        flight.proof = flight.why;
        return flight;
    }
    for (const ListEntry& entry : entries) {
        const LevelReport& report = entry.report;
        // Returns a copy of flight with the totals so far, so callers have to update the counters
        // before they call it.
        const auto stop = [&](std::string why) {
            flight.stopsAt = entry.number;
            flight.why = std::move(why);
            proveLost(entries, flight);
            return flight;
        };
        // Has to come before the passes test, which would turn this verdict away. The purse
        // carries over unchanged.
        if (report.verdict == Verdict::kEndsAtOnce) {
            flight.overAtOnce.push_back(entry.number);
            ++flight.levelsFlown;
            continue;
        }
        // Besides the verdict, this guards the two optionals that are dereferenced below.
        if (!passes(report.verdict) || !entry.level || !report.tour || !report.tour->complete) {
            return stop(std::string("its verdict is \"") + verdictLine(report) + "\"");
        }
        // The verdict was reached with the purse given to checkLevel. This replay uses the purse
        // carried through the flight, and its result is the one that counts here.
        const SoloPlay play = playSolo(*entry.level, report.tour->keys, {}, purse);
        flight.livesLost += play.stonesHit;
        // The stones hit are added back to separate gains from losses: 3 lives before, 2 stones
        // and 2 lives after give 2 - 3 + 2 = 1 life gained.
        flight.livesGained += play.purse.lives - purse.lives + play.stonesHit;
        flight.fewestLives = std::min(flight.fewestLives, play.lowestLives);
        // The failing level's losses are already in the totals, but it does not count in
        // levelsFlown.
        if (play.end != SoloPlay::End::kCompleted) {
            return stop("player 1 comes to it with " + plural(static_cast<std::size_t>(purse.lives), "life", "lives") +
                        " and its tour loses " + plural(static_cast<std::size_t>(play.stonesHit), "life", "lives") +
                        ": the game is lost in the frame after the last");
        }
        purse = play.purse;
        ++flight.levelsFlown;
    }
    // An empty list also gets here, in line with the game going straight to its victory screen.
    flight.winnable = true;
    return flight;
}

// A sprite that can be read adds no finding. A missing one is only a warning, since the game goes
// on with a white square, while one that cannot be opened stops it.
std::vector<Finding> missingSprites(const std::filesystem::path& folder) {
    std::vector<Finding> findings;
    for (const SpriteFile& sprite : kSpriteFiles) {
        const GameFile file = readGameFile(folder, sprite.name, kSpriteBytes);
        if (file.outcome == GameFile::Outcome::kMissing) {
            const std::string text = std::string(sprite.name) + " is missing: the game creates it empty and draws " +
                                     sprite.draws + " as a white square";
            findings.push_back({Severity::kWarning, text});
        } else if (file.outcome == GameFile::Outcome::kStops) {
            findings.push_back({Severity::kProblem, std::string(sprite.name) + " cannot be opened (" + file.problem +
                                                        "): the game stops at its start"});
        }
    }
    return findings;
}

}  // namespace quendrafel::maker
