// quendrafel-server's network side: one thread, one socket to listen on,
// HTTP for the site and WebSocket for the rooms, both through Boost.Beast.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "server/api_hook.hpp"
#include "server/impairment.hpp"
#include "server/rooms.hpp"

namespace quendrafel::server {

struct ServerSettings {
    std::string address = "0.0.0.0";
    std::uint16_t port = 8080;
    std::optional<std::filesystem::path> site;  // the built page, or none
    RoomLimits limits;
    // A connection that sent nothing for this long, not even the answer to
    // the server's ping at half the time, is closed; its seat is then away.
    std::int64_t silence_ms = 10'000;
    Impairment::Settings impairment;
    // Requests under /api/ go here (the gallery); without it they are not found.
    ApiHandler api;
};

// Listens and serves until SIGINT or SIGTERM; `listening` hears the port
// first (the one the system chose, for port 0). Throws std::system_error
// when the address cannot be listened on.
void serve(const ServerSettings& settings, const std::function<void(std::uint16_t port)>& listening);

}  // namespace quendrafel::server
