// How `check` words what level_check decided: each finding, the tour's
// facts and the verdict, the plan and the campaign's lines. The command line
// and the editor's page print the same words.
#pragma once

#include <string>
#include <vector>

#include "tools/maker/level_check.hpp"

namespace quendrafel::maker {

// "1 life", "2 lives"; the places as "column 3, row 9; column 4, row 9", the
// first six of them.
std::string plural(std::size_t count, const std::string& one, const std::string& many);
std::string listPlaces(const std::vector<Place>& places);

const char* verdictText(Verdict verdict);
// The verdict with its count of lives: "completable at the cost of 2 lives".
std::string verdictLine(const LevelReport& report);

// The findings of a level's report: the file, the start and the cells, then
// what the tour's facts say.
std::vector<Finding> findingsOf(const LevelReport& report);
std::string formatFinding(const Finding& finding);
// The report as `check` prints it; with `plan`, the keys of the tour too.
std::string formatLevelReport(const LevelReport& report, bool plan);

// What the flight cost and whether player 1 alone wins, as `check` says it
// below a list: "the tours lose 2 lives in all and gain 1; ...".
std::vector<std::string> campaignLines(const CampaignFlight& campaign);

}  // namespace quendrafel::maker
