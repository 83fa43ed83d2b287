// One HTTP GET from a game server (HTTPS for a secure address), as the game
// takes a set from the gallery: the answer's bytes are capped and the whole
// exchange has a time limit. Over Boost.Beast and OpenSSL, as the WebSocket
// client (on Windows over WinHTTP: http_fetch_windows.cpp); neither stays in
// this header.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "net/server_url.hpp"

namespace quendrafel {

struct HttpFetched {
    enum class Outcome {
        kAnswered,     // `status` and `body` hold the server's answer
        kUnreachable,  // no answer came: no such host, no connection, no secure one, out of time
        kTooLarge,     // the answer's body went past the cap: none of it is kept
        kBroken,       // an answer came that is no HTTP
    };
    Outcome outcome = Outcome::kUnreachable;
    unsigned status = 0;
    std::string body;
    std::string why;  // for every outcome but kAnswered
};

// GET `target` ("/api/...") from `server`, keeping at most `most_body_bytes`
// of the answer.
HttpFetched fetchOverHttp(const net::ServerUrl& server, const std::string& target, std::size_t most_body_bytes,
                          std::chrono::milliseconds time_limit = std::chrono::seconds(20));

}  // namespace quendrafel
