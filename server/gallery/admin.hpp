// `quendrafel-server admin`: the gallery's moderation from the command line,
// straight on its database (beside running servers, or with none).
#pragma once

#include <string>
#include <vector>

namespace quendrafel::server::gallery {

// `args` are the words after "admin"; prints to standard output and error
// and returns the exit status.
int adminMain(const std::vector<std::string>& args);

}  // namespace quendrafel::server::gallery
