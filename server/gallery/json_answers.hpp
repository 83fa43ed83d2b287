// The small pieces every JSON route of the gallery answers with.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "server/api_hook.hpp"

namespace quendrafel::server::gallery::answers {

inline std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

inline ApiAnswer answer(unsigned status, const nlohmann::json& body) {
    return {status, "application/json", body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"};
}
inline ApiAnswer refusal(unsigned status, const std::string& reason) { return answer(status, {{"reason", reason}}); }

// A column as a number; NULL is 0.
inline std::int64_t number(const std::optional<std::string>& column) { return column ? std::stoll(*column) : 0; }

// A decimal id in a path or a form, or nothing.
inline std::optional<std::int64_t> idOf(std::string_view text) {
    if (text.empty() || text.size() > 15 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoll(std::string(text));
}

}  // namespace quendrafel::server::gallery::answers
