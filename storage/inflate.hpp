// Raw deflate data (a zip entry's body) inflated with a bound on what comes
// out: the stream's own word on its size counts for nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quendrafel::zip {

enum class Inflated {
    kWhole,    // the stream's last block ended within the bound
    kTooLong,  // it goes on past `most_bytes`: stopped at the first byte beyond
    kBroken,   // no deflate stream, or one cut short
};

// Inflates `deflated` into `out` (emptied first), never holding more than
// `most_bytes` there. The work grows with the input's bits and the bound,
// never with what the stream claims.
Inflated inflateRaw(std::string_view deflated, std::size_t most_bytes, std::string& out);

}  // namespace quendrafel::zip
