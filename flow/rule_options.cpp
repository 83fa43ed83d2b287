#include "flow/rule_options.hpp"

#include <array>

#include "play/play.hpp"

namespace quendrafel {

namespace {

struct RuleOption {
    const char* name;
    bool* flag;
};

// One row an option: its name in demos and the flag the game reads.
const std::array kRuleOptions{
    RuleOption{"both-players", &bothPlayersAtOnce},
};

}  // namespace

std::vector<std::string> ruleOptionsInForce() {
    std::vector<std::string> names;
    for (const RuleOption& option : kRuleOptions) {
        if (*option.flag) {
            names.emplace_back(option.name);
        }
    }
    return names;
}

bool useRuleOption(std::string_view name) {
    for (const RuleOption& option : kRuleOptions) {
        if (name == option.name) {
            *option.flag = true;
            return true;
        }
    }
    return false;
}

void clearRuleOptions() {
    for (const RuleOption& option : kRuleOptions) {
        *option.flag = false;
    }
}

}  // namespace quendrafel
