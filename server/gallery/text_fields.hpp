// The words a maker types for a set (its title, the maker's name): one line
// of UTF-8 in its compatibility form (NFKC), spaces collapsed, bounded, with no control or bidirectional
// characters, which would let a title spoof the text around it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quendrafel::server::gallery {

struct CleanText {
    std::string text;    // the cleaned words
    std::string reason;  // why they are refused, or ""
};

// `what` names the field in the reason: "the title".
CleanText cleanField(std::string_view raw, std::string_view what, std::size_t most_characters);

}  // namespace quendrafel::server::gallery
