#include <cstdio>

#include "hosts/error_report.hpp"

namespace quendrafel {

// A terminal program has its terminal already.
void useStartingConsole() {}

// Started from a terminal, the game leaves its report there.
void reportToPlayer(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace quendrafel
