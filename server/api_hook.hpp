// The HTTP requests under /api/ that the server hands to a handler of its
// own thread (the gallery), whole, with their bodies.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace quendrafel::server {

struct ApiRequest {
    std::string method;  // "GET", "POST", ...
    std::string target;  // "/api/sets?sort=newest"
    std::string contentType;
    std::string body;
    std::string client;  // the address the request came from
};

struct ApiAnswer {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
};

using ApiHandler = std::function<ApiAnswer(const ApiRequest&)>;

// An upload's zip and its form around it.
inline constexpr std::size_t kLargestApiBody = 320 * 1024;

}  // namespace quendrafel::server
