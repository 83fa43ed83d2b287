/*
 * Words the results of a level check as text and leaves the printing to its callers.
 * formatLevelReport joins a level's lines: findingsOf adds to the report's own findings those that
 * addTourFindings derives from the tour facts, formatFinding makes a line of each, and the plan,
 * if asked for, and the verdict close the text. campaignLines does the same for the campaign as a
 * whole. The wording keeps apart what is proved impossible and what the search merely did not
 * find, so a change to a message must not blur the two.
 */
#include "tools/maker/check_printing.hpp"

#include <cmath>

#include "play/frame_steps.hpp"
#include "services/clock.hpp"
#include "services/ticks.hpp"
#include "tools/maker/game_files.hpp"

namespace quendrafel::maker {

namespace {

constexpr std::size_t kPlacesListed = 6;
constexpr int kPlanLineWidth = 96;

// A frame waits whole clock ticks (two, about 109.9 ms), not its nominal 0.1 s.
double secondsOf(int frames) {
    // Frames become ticks and ticks become seconds, kTimerDivisor / kTimerHz being the length of
    // one tick. 100 frames are 200 ticks, about 10.99 s, where the nominal delay would give 10 s.
    const double ticks = static_cast<double>(frames) * static_cast<double>(delayTicks(kFrameDelaySeconds));
    return ticks * static_cast<double>(kTimerDivisor) / static_cast<double>(kTimerHz);
}

// The count must not be negative: the cast to an unsigned type would turn -1 into a huge number.
std::string lives(int count) { return plural(static_cast<std::size_t>(count), "life", "lives"); }

std::string flagsText(int flags) { return flags == 1 ? "the flag" : "all " + std::to_string(flags) + " flags"; }

// Gives the number of stones and their cells, such as "2 stones (...; ...)"; the frames of the
// events are left out, and listPlaces shortens a long list.
std::string stonesText(const std::vector<CellEvent>& stones) {
    std::vector<Place> places;
    for (const CellEvent& stone : stones) {
        places.push_back(stone.cell);
    }
    return plural(stones.size(), "stone", "stones") + " (" + listPlaces(places) + ")";
}

// Sets the fewest stones a tour must hit against the most lives player 1 could have to lose. It
// speaks of a limit on all tours, so it belongs only where the facts prove the failure, not where
// the search gave up.
std::string livesProof(const TourFacts& facts) {
    std::string text = "every tour flies into at least " +
                       plural(static_cast<std::size_t>(facts.fewestStones), "stone", "stones") + " with at most " +
                       lives(facts.mostLives) + " to lose";
    const Purse& richest = facts.arrival.richest;
    // The richest purse is explained only when it differs from a fresh one in lives or holds
    // points towards the next life; otherwise the levels before add nothing to the argument.
    if (richest.lives != Purse{}.lives || richest.bonus != 0) {
        text += " (" + lives(richest.lives) + " at most from the levels before, " + std::to_string(richest.bonus) +
                " points towards the next, one for every 25 points)";
    }
    return text;
}

// What player 1 brings, when it is not the game's start.
std::optional<Finding> arrivalFinding(const Arrival& arrival) {
    // A guess is handled before the comparison with the start, so that a guessed purse is told
    // even if it equals the starting one. guessedAfter is the level the tours do not get past, and
    // 0 when nothing was guessed.
    if (arrival.guessedAfter > 0) {
        if (arrival.purse.lives <= 0) {
            return std::nullopt;  // the levels before take every life: nothing was checked with a guess
        }
        return Finding{Severity::kNote, "the tours do not get past level " + std::to_string(arrival.guessedAfter) +
                                            ": checked as if player 1 came with " + lives(arrival.purse.lives) +
                                            " and " + std::to_string(arrival.purse.points) + " points"};
    }
    const Purse start;
    if (arrival.purse.lives == start.lives && arrival.purse.points == start.points) {
        return std::nullopt;
    }
    return Finding{Severity::kOk, "player 1 comes with " + lives(arrival.purse.lives) + " and " +
                                      std::to_string(arrival.purse.points) + " points (" +
                                      std::to_string(arrival.purse.bonus) +
                                      " towards the next life) from the tours before"};
}

// Adds the findings in a fixed order: flags that can be reached without a stone, what player 1
// brings, then the outcome. Each failure adds its problem and returns; only kTour leaves the
// switch and goes on to describe the tour. kTour and kLivesRunOut read through `tour` unchecked,
// so a report with either outcome must hold one.
void addTourFindings(const LevelReport& report, const TourFacts& facts, std::vector<Finding>& findings) {
    using Outcome = TourFacts::Outcome;
    const auto add = [&](Severity severity, std::string text) { findings.push_back({severity, std::move(text)}); };
    if (facts.walledIn.empty()) {
        add(Severity::kOk, "every flag can be reached from the start without touching a stone");
    } else {
        add(Severity::kNote,
            plural(facts.walledIn.size(), "flag", "flags") +
                " cannot be reached from the start without touching a stone: " + listPlaces(facts.walledIn));
    }
    if (const auto arrival = arrivalFinding(facts.arrival)) {
        findings.push_back(*arrival);
    }
    const std::string flags = flagsText(facts.flags);
    const Tour* tour = report.tour ? &*report.tour : nullptr;
    switch (facts.outcome) {
        case Outcome::kNoLifeLeft:
            add(Severity::kProblem,
                "the stones that the levels before need at least take every life player 1 "
                "could bring: the game is lost before this level");
            return;
        case Outcome::kBeyondReach:
            add(Severity::kProblem, plural(facts.noRoute.size(), "flag", "flags") +
                                        " cannot be reached even through stones: " + listPlaces(facts.noRoute));
            return;
        // A proved failure: livesProof supplies the numbers that rule out other tours as well.
        case Outcome::kTooManyStones:
            add(Severity::kProblem, "no tour found that takes " + flags + ", and " + livesProof(facts) +
                                        " (the game is lost a frame after the last)");
            return;
        case Outcome::kOutOfBudget:
            add(Severity::kProblem, "the search stopped at its budget of " + std::to_string(facts.budget) +
                                        " states before it found a tour that takes " + flags);
            return;
        // Not a proof, so the message says what was tried. The best attempt is described only if
        // there is one and it took a flag, as back() needs an entry.
        case Outcome::kNoTourFound: {
            std::string text = "no tour found that takes " + flags;
            if (tour != nullptr && !tour->taken.empty()) {
                text += "; the best found takes " + std::to_string(tour->taken.size()) + " (the last at frame " +
                        std::to_string(tour->taken.back().frame) + ", with the countdown at " +
                        std::to_string(facts.attemptCountdown) + ")";
            }
            // A pad can also cost time: touched while the countdown is above kPadCountdown, it
            // brings it down to that value.
            if (facts.hasPads) {
                text +=
                    "; a landing pad sets the countdown to " + std::to_string(kPadCountdown) + ", down as well as up";
            }
            add(Severity::kProblem, text + "; the search tries a few orders of the flags" +
                                        (facts.hasStones ? " and of stones to fly into" : "") +
                                        " and cannot rule out a tour that it did not try");
            return;
        }
        // The frame of the last life comes from the replay, not from the tour, and is told as 0 if
        // the replay met no stone. The ending depends on `proved`: either the limits on all tours,
        // or the admission that a better tour is not ruled out.
        case Outcome::kLivesRunOut: {
            const std::string text =
                "the tour found flies into " + stonesText(tour->stones) + ", and the last life goes in frame " +
                std::to_string(report.replay.stones.empty() ? 0 : report.replay.stones.back().frame) +
                "; player 1 has " + lives(facts.arrival.purse.lives);
            add(Severity::kProblem, facts.proved ? text + ", and " + livesProof(facts)
                                                 : text +
                                                       "; a tour through fewer stones, or past more points, was "
                                                       "not found, nor ruled out");
            return;
        }
        case Outcome::kModelDiffers:
            add(Severity::kProblem,
                "the tour found did not hold when played back frame by frame (a fault of this tool); the level is "
                "not proven");
            return;
        case Outcome::kTour:
            break;
    }
    // A lowest countdown of 5 is told as 4 frames to spare, and one of 1 as none.
    const int lowest = report.replay.lowestCountdown;
    std::string text = "a tour takes " + flags + " in " + std::to_string(tour->frames) + " frames (about " +
                       std::to_string(std::lround(secondsOf(tour->frames))) + " s); the countdown never falls below " +
                       std::to_string(lowest) + " (" + std::to_string(lowest - 1) + " frames to spare)";
    if (report.replay.padsTouched > 0) {
        text += "; it touches landing pads in " +
                plural(static_cast<std::size_t>(report.replay.padsTouched), "frame", "frames");
    }
    add(Severity::kOk, text);
    // Each stone in the tour is counted as one life lost, while the fewest lives kept come from
    // the replay.
    if (!tour->stones.empty()) {
        add(Severity::kOk, "it flies into " + stonesText(tour->stones) + ": player 1 loses " +
                               lives(static_cast<int>(tour->stones.size())) + " and keeps " +
                               std::to_string(report.replay.lowestLives) + " at the fewest");
    }
}

// Lists the frames that have a key, then the flags with the frame each is taken in. Frames count
// from 1 but keys from index 0, so a key at index 2 is listed under frame 3.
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
        // The 2 stands for the blank before the item and the comma after it, so a line is broken
        // before it would pass kPlanLineWidth characters.
        if (line.size() + item.size() + 2 > kPlanLineWidth) {
            text += line + "\n";
            line = "   ";
        }
        line += " " + item + ",";
    }
    // Drops the comma after the last item. Without items the line is only its indent, which must
    // not lose a blank.
    if (!items.empty()) {
        line.pop_back();
    }
    text += line + "\n  flags taken:\n";
    line = "   ";
    for (const auto& taken : tour.taken) {
        const std::string item =
            cellPlace(taken.flag.column, taken.flag.row) + " at frame " + std::to_string(taken.frame);
        // Wraps like the keys above, with a semicolon as the separator.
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

std::string plural(std::size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Names the first kPlacesListed places and counts the rest: 8 places give six of them and "; and 2
// more". An empty list gives an empty text.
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

const char* verdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::kCompletable:
            return "completable without losing a life";
        case Verdict::kCompletableAtCost:
            return "completable at the cost of lives";
        case Verdict::kEndsAtOnce:
            return "over at once (no flag)";
        case Verdict::kNotCompletable:
            return "not completable by player 1 alone";
        case Verdict::kNotDecided:
            return "not decided";
        case Verdict::kCannotCheck:
            return "cannot be checked";
        case Verdict::kGameStops:
            return "the game stops here";
    }
    // Reached only by a value outside the enumeration, as the cases above all return.
    return "?";
}

// Differs from verdictText in one case: a level that costs lives is told with their number.
std::string verdictLine(const LevelReport& report) {
    if (report.verdict == Verdict::kCompletableAtCost) {
        return "completable at the cost of " + lives(report.livesLost);
    }
    return verdictText(report.verdict);
}

// Works on a copy, so the report stays as it was and repeated calls give the same list. A report
// without tour facts yields just its own findings.
std::vector<Finding> findingsOf(const LevelReport& report) {
    std::vector<Finding> findings = report.findings;
    if (report.facts) {
        addTourFindings(report, *report.facts, findings);
    }
    return findings;
}

// The labels are padded to one width, 11 characters with the indent, so that the texts line up
// below each other. shownName is applied here, at the last step, to the whole text.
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
    for (const auto& finding : findingsOf(report)) {
        text += formatFinding(finding);
    }
    // The plan is left out for a level that does not pass, even if the report holds a tour for it.
    if (plan && report.tour && passes(report.verdict)) {
        text += planText(*report.tour);
    }
    return text + "  => " + verdictLine(report) + "\n";
}

// Begins with the lives lost and gained, then names levels without a flag, and ends with whether
// the campaign can be won.
std::vector<std::string> campaignLines(const CampaignFlight& campaign) {
    std::vector<std::string> lines{"the tours lose " + lives(campaign.livesLost) + " in all and gain " +
                                   std::to_string(campaign.livesGained) + "; player 1 has at least " +
                                   lives(campaign.fewestLives) + " at any point"};
    for (const int level : campaign.overAtOnce) {
        lines.push_back("level " + std::to_string(level) + " has no flag: it is over after its first frame");
    }
    // A campaign that is not winnable with stopsAt at 0 has no level to name, so only its reason
    // is given.
    if (campaign.winnable) {
        lines.emplace_back("player 1 alone can win the campaign");
    } else if (campaign.stopsAt == 0) {
        lines.push_back("player 1 alone cannot win the campaign: " + shownName(campaign.why));
    } else {
        // A proof comes before the line on where the tours stop. Without one that line is followed
        // by the statement that the matter is undecided, so that a failed search is not read as an
        // impossible campaign.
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
