// What `quendrafel-maker check` prints of a level list: its findings, each
// level's report, the count that pass and what the campaign's tours cost.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "tools/maker/check_printing.hpp"
#include "tools/maker/level_check.hpp"

namespace quendrafel::maker {

// "level" or "levels".
const char* levelWord(std::size_t count);

// Where a maker finds sprite files to copy: the installed campaign beside the
// tool, or the build's game-data when the tool runs from its build folder.
std::string shippedSpritesHint();

// What the campaign's tours cost, flown as one game.
void printCampaign(const std::string& path, const CampaignFlight& campaign);

// Prints the check of one list; nothing (and nothing printed) when it cannot
// be read. `all_pass` is false when a level or the campaign fails.
std::optional<ListReport> checkList(const std::string& path, bool plan, bool& all_pass);

// The levels whose tour does not take every flag, and why; the first of
// them ends the demo.
std::string unfinishedLevels(const ListReport& list);

}  // namespace quendrafel::maker
