#include "tools/maker/level_check.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "play/frame_steps.hpp"
#include "services/clock.hpp"
#include "services/program_end.hpp"
#include "services/ticks.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/level_list_text.hpp"
#include "tools/maker/sprite_map.hpp"

namespace quendrafel::maker {

namespace {

constexpr std::size_t kPlacesListed = 6;
constexpr int kPlanLineWidth = 96;

std::string plural(std::size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A frame waits whole clock ticks (two, about 109.9 ms), not its nominal 0.1 s.
double secondsOf(int frames) {
    const double ticks = static_cast<double>(frames) * static_cast<double>(delayTicks(kFrameDelaySeconds));
    return ticks * static_cast<double>(kTimerDivisor) / static_cast<double>(kTimerHz);
}

std::string listPlaces(const std::vector<Place>& places) {
    std::string text;
    for (std::size_t i = 0; i < places.size() && i < kPlacesListed; ++i) {
        text += (i == 0 ? "" : "; ") + cellPlace(places[i].column, places[i].row);
    }
    if (places.size() > kPlacesListed) {
        text += "; and " + std::to_string(places.size() - kPlacesListed) + " more";
    }
    return text;
}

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
    std::map<int, std::vector<Place>> by_value;
    for (int column = 1; column <= kColumns; ++column) {
        for (int row = 1; row <= kRows; ++row) {
            const int value = level.at(column, row);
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
            case Position::kAlone:
                add(report, Severity::kProblem,
                    "no start cell: as the first level the game would stop in its first frame with fatal error 5; "
                    "later in a list both craft begin where the previous level left them");
                report.verdict = Verdict::kCannotCheck;
                break;
        }
        return false;
    }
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
    const auto count = [&](int value) {
        return static_cast<std::size_t>(std::count(level.cells.begin(), level.cells.end(), value));
    };
    const std::size_t flags = count(kFlag);
    if (flags == 0) {
        add(report, Severity::kWarning, "no flag: the level is over after its first frame");
    } else {
        add(report, Severity::kOk,
            plural(flags, "flag", "flags") + ", " + plural(count(kPoint), "point", "points") + ", " +
                plural(count(kPad), "landing pad", "landing pads") + ", " + plural(count(kStone), "stone", "stones"));
    }
}

std::string flagsText(int flags) { return flags == 1 ? "the flag" : "all " + std::to_string(flags) + " flags"; }

std::string stonesText(const std::vector<CellEvent>& stones) {
    std::vector<Place> places;
    for (const CellEvent& stone : stones) {
        places.push_back(stone.cell);
    }
    return plural(stones.size(), "stone", "stones") + " (" + listPlaces(places) + ")";
}

int pointsOn(const Level& level) {
    return static_cast<int>(std::count(level.cells.begin(), level.cells.end(), static_cast<int>(kPoint)));
}

// The most lives that player 1 could have to spend: those held, and one for
// every 25 of the points held and on the level. Spending them all loses the
// game: the last stone cannot take the last flag in the same frame.
int mostLives(const Level& level, const Purse& purse) {
    return purse.lives + (purse.bonus + pointsOn(level)) / kPointsPerLife;
}

std::string livesProof(int stones, int most) {
    return "every tour flies into at least " + plural(static_cast<std::size_t>(stones), "stone", "stones") +
           " with at most " + plural(static_cast<std::size_t>(most), "life", "lives") + " to lose";
}

void describeTour(const Level& level, const Purse& purse, std::size_t state_budget, LevelReport& report) {
    const auto walled_in = unreachableFlags(level);
    if (walled_in.empty()) {
        add(report, Severity::kOk, "every flag can be reached from the start without touching a stone");
    } else {
        add(report, Severity::kNote,
            plural(walled_in.size(), "flag", "flags") +
                " cannot be reached from the start without touching a stone: " + listPlaces(walled_in));
    }
    TourSearch found = searchTour(level, purse, state_budget);
    report.states = found.states;
    report.fewestStones = found.fewestStones;
    Tour& tour = found.tour;
    const int flags = flagCount(level);
    const int most = mostLives(level, purse);
    if (!found.noRoute.empty()) {
        add(report, Severity::kProblem,
            plural(found.noRoute.size(), "flag", "flags") +
                " cannot be reached even through stones: " + listPlaces(found.noRoute));
        report.verdict = Verdict::kNotCompletable;
        report.beyondReach = true;
        report.tour = std::move(tour);
        return;
    }
    if (!tour.complete) {
        if (found.fewestStones >= most) {
            add(report, Severity::kProblem,
                "no tour found that takes " + flagsText(flags) + ", and " + livesProof(found.fewestStones, most) +
                    " (the game is lost a frame after the last)");
            report.verdict = Verdict::kNotCompletable;
            report.tour = std::move(tour);
            return;
        }
        if (found.outOfBudget) {
            add(report, Severity::kProblem,
                "the search stopped at its budget of " + std::to_string(state_budget) +
                    " states before it found a tour that takes " + flagsText(flags));
            report.verdict = Verdict::kNotDecided;
            report.tour = std::move(tour);
            return;
        }
        std::string text = "no tour found that takes " + flagsText(flags) + " before the countdown runs out";
        if (found.fewestStones > 0) {
            text += ", even flying into stones";
        }
        if (!tour.taken.empty()) {
            text += "; the best found takes " + std::to_string(tour.taken.size()) + " (the last at frame " +
                    std::to_string(tour.taken.back().frame) + ")";
        }
        if (std::count(level.cells.begin(), level.cells.end(), static_cast<int>(kPad)) > 0) {
            text += "; a landing pad sets the countdown to " + std::to_string(kPadCountdown) + ", down as well as up";
        }
        add(report, Severity::kProblem,
            text +
                "; the search tries a few orders of the flags and cannot rule out one "
                "that is in time");
        report.verdict = Verdict::kNotDecided;
        report.tour = std::move(tour);
        return;
    }
    report.replay = playSolo(level, tour.keys, {}, purse);
    const auto stones = static_cast<int>(tour.stones.size());
    if (report.replay.end == SoloPlay::End::kLost && report.replay.purse.lives == 0) {
        // The game is lost in the frame after the last life.
        std::string text = "the tour found flies into " + stonesText(tour.stones) +
                           ", and the last life goes in frame " + std::to_string(report.replay.stones.back().frame) +
                           "; player 1 has " + plural(static_cast<std::size_t>(purse.lives), "life", "lives");
        if (found.fewestStones >= most) {
            add(report, Severity::kProblem, text + ", and " + livesProof(found.fewestStones, most));
            report.verdict = Verdict::kNotCompletable;
        } else {
            add(report, Severity::kProblem,
                text + "; a tour through fewer stones, or past more points, was not found, nor ruled out");
            report.verdict = Verdict::kNotDecided;
        }
        report.tour = std::move(tour);
        return;
    }
    if (report.replay.end != SoloPlay::End::kCompleted || report.replay.frames != tour.frames ||
        report.replay.stonesHit != stones) {
        add(report, Severity::kProblem,
            "the tour found did not hold when played back frame by frame (a fault of this tool); the level is "
            "not proven");
        report.verdict = Verdict::kNotDecided;
        return;
    }
    const int lowest = report.replay.lowestCountdown;
    std::string text = "a tour takes " + flagsText(flags) + " in " + std::to_string(tour.frames) + " frames (about " +
                       std::to_string(std::lround(secondsOf(tour.frames))) + " s); the countdown never falls below " +
                       std::to_string(lowest) + " (" + std::to_string(lowest - 1) + " frames to spare)";
    if (report.replay.padsTouched > 0) {
        text += "; it touches landing pads in " +
                plural(static_cast<std::size_t>(report.replay.padsTouched), "frame", "frames");
    }
    add(report, Severity::kOk, text);
    if (stones > 0) {
        add(report, Severity::kOk,
            "it flies into " + stonesText(tour.stones) + ": player 1 loses " +
                plural(static_cast<std::size_t>(stones), "life", "lives") + " and keeps " +
                std::to_string(report.replay.lowestLives) + " at the fewest");
    }
    report.livesLost = stones;
    report.verdict = stones == 0 ? Verdict::kCompletable : Verdict::kCompletableAtCost;
    report.tour = std::move(tour);
}

std::string planText(const Tour& tour) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < tour.keys.size(); ++i) {
        if (tour.keys[i] != Key::kNone) {
            items.push_back(std::to_string(i + 1) + " " + keyName(tour.keys[i]));
        }
    }
    std::string text = "  plan (frame and key for player 1, every other frame no key):\n";
    std::string line = "   ";
    for (const auto& item : items) {
        if (line.size() + item.size() + 2 > kPlanLineWidth) {
            text += line + "\n";
            line = "   ";
        }
        line += " " + item + ",";
    }
    if (!items.empty()) {
        line.pop_back();
    }
    text += line + "\n  flags taken:\n";
    line = "   ";
    for (const auto& taken : tour.taken) {
        const std::string item =
            cellPlace(taken.flag.column, taken.flag.row) + " at frame " + std::to_string(taken.frame);
        if (line.size() + item.size() + 2 > kPlanLineWidth) {
            text += line + "\n";
            line = "   ";
        }
        line += " " + item + ";";
    }
    if (!tour.taken.empty()) {
        line.pop_back();
    }
    return text + line + "\n";
}

}  // namespace

bool passes(Verdict verdict) {
    return verdict == Verdict::kCompletable || verdict == Verdict::kCompletableAtCost ||
           verdict == Verdict::kEndsAtOnce;
}

const char* verdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::kCompletable:
            return "completable without losing a life";
        case Verdict::kCompletableAtCost:
            return "completable at the cost of lives";
        case Verdict::kEndsAtOnce:
            return "over at once (no flag)";
        case Verdict::kNotCompletable:
            return "not completable";
        case Verdict::kNotDecided:
            return "not decided";
        case Verdict::kCannotCheck:
            return "cannot be checked";
        case Verdict::kGameStops:
            return "the game stops here";
    }
    return "?";
}

std::string verdictLine(const LevelReport& report) {
    if (report.verdict == Verdict::kCompletableAtCost) {
        return "completable at the cost of " + plural(static_cast<std::size_t>(report.livesLost), "life", "lives");
    }
    return verdictText(report.verdict);
}

LevelReport checkLevel(const Level& level, Position position, const Purse& purse, std::size_t state_budget) {
    LevelReport report;
    describeFileShape(level, report);
    const bool has_start = describeStart(startCells(level), position, report);
    describeContents(level, report);
    describeMeaninglessCells(level, report);
    if (!has_start) {
        return report;
    }
    if (flagCount(level) == 0) {
        report.verdict = Verdict::kEndsAtOnce;
        return report;
    }
    describeTour(level, purse, state_budget, report);
    return report;
}

namespace {

// What the editor says of a list's name: one the game opens may still be
// one no saved folder can carry, or too long for the intermission screen.
// First in the level's report, as the name comes before the file.
void describeName(const std::string& name, bool game_opens_it, LevelReport& report) {
    std::vector<Finding> said;
    if (const std::string problem = levelNameProblem(name, {}); game_opens_it && !problem.empty()) {
        said.push_back({Severity::kProblem, "the name: " + problem});
    }
    if (const std::string warning = levelNameWarning(name); !warning.empty()) {
        said.push_back({Severity::kWarning, warning});
    }
    report.findings.insert(report.findings.begin(), said.begin(), said.end());
}

}  // namespace

std::optional<ListReport> checkLevelList(const std::filesystem::path& list_path, const LevelChecker& check) {
    const auto names = readLevelListFile(list_path);
    if (!names) {
        return std::nullopt;
    }
    ListReport list;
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
    const std::filesystem::path folder = list_path.parent_path().empty() ? "." : list_path.parent_path();
    bool reached = !list.listStopsGame;
    for (std::size_t i = 0; i < names->names.size(); ++i) {
        ListEntry entry;
        entry.number = static_cast<int>(i) + 1;
        entry.name = names->names[i];
        entry.reached = reached;
        const Position position = i == 0 ? Position::kFirst : Position::kLater;
        GameFile file = readGameFile(folder, entry.name, kLevelBytes);
        entry.path = file.path;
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
                    add(report, Severity::kProblem,
                        "the file does not exist: the game creates it empty, and a level without flags is over "
                        "after its first frame");
                    report.verdict = Verdict::kNotCompletable;
                }
                break;
            case GameFile::Outcome::kRead: {
                Level level = levelFromBytes(file.bytes);
                level.fileBytes = static_cast<std::size_t>(file.size);
                report = check ? check(level, position) : checkLevel(level, position);
                entry.level = std::move(level);
                if (report.verdict == Verdict::kGameStops) {
                    entry.fatalError = kIllegalFunctionCall;  // a first level without a start cell
                }
                break;
            }
        }
        describeName(entry.name, file.outcome != GameFile::Outcome::kStops, report);
        if (report.verdict == Verdict::kGameStops) {
            reached = false;
        }
        list.entries.push_back(std::move(entry));
    }
    list.campaign = flyCampaign(list.entries, list.listStopsGame);
    return list;
}

namespace {

// Why no flight of player 1 alone wins the list, when that is certain: the
// game stops at a level, a flag is out of reach, or the stones that the
// levels so far need at least take every life that their points can give.
void proveLost(const std::vector<ListEntry>& entries, CampaignFlight& flight) {
    int points = 0;
    int stones = 0;
    for (const ListEntry& entry : entries) {
        const LevelReport& report = entry.report;
        if (entry.level) {
            points += pointsOn(*entry.level);
        }
        stones += report.fewestStones;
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
        flight.proven = true;
        flight.proof = "no flight gets past level " + std::to_string(entry.number) + ": " + reason;
        return;
    }
}

}  // namespace

CampaignFlight flyCampaign(const std::vector<ListEntry>& entries, bool list_stops_game) {
    CampaignFlight flight;
    Purse purse;
    flight.fewestLives = purse.lives;
    if (list_stops_game) {
        flight.why = "the game stops before the first level";
        flight.proven = true;
        flight.proof = flight.why;
        return flight;
    }
    for (const ListEntry& entry : entries) {
        const LevelReport& report = entry.report;
        const auto stop = [&](std::string why) {
            flight.stopsAt = entry.number;
            flight.why = std::move(why);
            proveLost(entries, flight);
            return flight;
        };
        if (report.verdict == Verdict::kEndsAtOnce) {
            ++flight.levelsFlown;
            continue;
        }
        if (!passes(report.verdict) || !entry.level || !report.tour || !report.tour->complete) {
            return stop(std::string("its verdict is \"") + verdictLine(report) + "\"");
        }
        const SoloPlay play = playSolo(*entry.level, report.tour->keys, {}, purse);
        flight.livesLost += play.stonesHit;
        flight.livesGained += play.purse.lives - purse.lives + play.stonesHit;
        flight.fewestLives = std::min(flight.fewestLives, play.lowestLives);
        if (play.end != SoloPlay::End::kCompleted) {
            return stop("player 1 comes to it with " + plural(static_cast<std::size_t>(purse.lives), "life", "lives") +
                        " and its tour loses " + plural(static_cast<std::size_t>(play.stonesHit), "life", "lives") +
                        ": the game is lost in the frame after the last");
        }
        purse = play.purse;
        ++flight.levelsFlown;
    }
    flight.winnable = true;
    return flight;
}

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

std::string formatFinding(const Finding& finding) {
    switch (finding.severity) {
        case Severity::kOk:
            return "  ok       " + shownName(finding.text) + "\n";
        case Severity::kNote:
            return "  note     " + shownName(finding.text) + "\n";
        case Severity::kWarning:
            return "  warning  " + shownName(finding.text) + "\n";
        case Severity::kProblem:
            return "  problem  " + shownName(finding.text) + "\n";
    }
    return shownName(finding.text) + "\n";
}

std::string formatLevelReport(const LevelReport& report, bool plan) {
    std::string text;
    for (const auto& finding : report.findings) {
        text += formatFinding(finding);
    }
    if (plan && report.tour && passes(report.verdict)) {
        text += planText(*report.tour);
    }
    return text + "  => " + verdictLine(report) + "\n";
}

std::vector<std::string> campaignLines(const CampaignFlight& campaign) {
    const auto lives = [](int count) { return std::to_string(count) + (count == 1 ? " life" : " lives"); };
    std::vector<std::string> lines{"the tours lose " + lives(campaign.livesLost) + " in all and gain " +
                                   std::to_string(campaign.livesGained) + "; player 1 has at least " +
                                   lives(campaign.fewestLives) + " at any point"};
    if (campaign.winnable) {
        lines.emplace_back("player 1 alone can win the campaign");
    } else if (campaign.stopsAt == 0) {
        lines.push_back("player 1 alone cannot win the campaign: " + shownName(campaign.why));
    } else {
        if (campaign.proven) {
            lines.push_back("player 1 alone cannot win the campaign: " + shownName(campaign.proof));
        }
        lines.push_back("the tours found do not win the campaign: they do not get past level " +
                        std::to_string(campaign.stopsAt) + ", " + shownName(campaign.why));
        if (!campaign.proven) {
            lines.emplace_back("whether player 1 alone can win it is not decided");
        }
    }
    return lines;
}

}  // namespace quendrafel::maker
