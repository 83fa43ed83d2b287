// The game's options that change its rules, by the names that demo files
// give them, so that a recorded game is replayed under the same rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/demo_file.hpp"

namespace quendrafel {

// The names of the options in force, in the table's order.
std::vector<std::string> ruleOptionsInForce();
// Puts the named option in force; false for a name this game does not know.
bool useRuleOption(std::string_view name);
// Every option off, as the game starts without any.
void clearRuleOptions();

// Why a demo cannot be replayed in a folder; both empty when it can.
struct ReplayRefusal {
    std::string unknownOption;  // an option of the demo that this game does not know
    std::string mismatch;       // demoFilesMismatch's message
    bool refused() const { return !unknownOption.empty() || !mismatch.empty(); }
};
// Before a replay: the demo's rule options in force, whatever was before,
// and then, unless `force`, the folder's files checked against the demo's.
// A refused replay leaves every option off.
ReplayRefusal prepareReplay(const Demo& demo, const std::string& folder, bool force);

}  // namespace quendrafel
