// The game's options that change its rules, by the names that demo files
// give them, so that a recorded game is replayed under the same rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrafel {

// The names of the options in force, in the table's order.
std::vector<std::string> ruleOptionsInForce();
// Puts the named option in force; false for a name this game does not know.
bool useRuleOption(std::string_view name);
// Every option off, as the game starts without any.
void clearRuleOptions();

}  // namespace quendrafel
