// The two databases behind the one interface.
#pragma once

#include <memory>
#include <string>

#include "server/gallery/database.hpp"

namespace quendrafel::server::gallery {

std::unique_ptr<Database> openSqlite(const std::string& file);
std::unique_ptr<Database> openPostgres(const std::string& url);

// Replaces from left to right and goes on behind each insertion, so a `with` that contains `what`
// is not replaced again. `what` must not be empty: the loop would not end.
inline std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

}  // namespace quendrafel::server::gallery
