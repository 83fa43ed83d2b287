/*
 * Takes a socket address apart into scheme, host, port and path, and builds the page link from
 * those parts. parseWebUrl only swaps a web scheme for its socket counterpart and leaves the
 * checking to parseServerUrl, which hands out its result once every check has passed. pageLink
 * goes the other way, putting back the brackets and leaving out a usual port.
 */
#include "net/server_url.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quendrafel::net {

namespace {

// The cast matters where char is signed: a byte above 127 would otherwise compare as negative.
// Spaces, line breaks and DEL fail; an empty text passes, so a missing host is caught later.
bool printable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > ' ' && byte < 127;
    });
}

}  // namespace

std::optional<ServerUrl> parseServerUrl(const std::string& url) {
    ServerUrl server;
    std::string rest;
    if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else if (url.rfind("wss://", 0) == 0) {
        server.secure = true;
        rest = url.substr(6);
    } else {
        return std::nullopt;
    }
    if (!printable(rest)) {
        return std::nullopt;
    }
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    server.path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (authority.find('@') != std::string::npos) {
        return std::nullopt;  // no user names in a game server's address
    }
    std::string port;
    // Brackets come first because an IPv6 host has colons of its own: "[::1]:81" gives host "::1"
    // and port "81".
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        server.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        server.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            port = authority.substr(colon + 1);
        }
    }
    if (server.host.empty()) {
        return std::nullopt;
    }
    if (port.empty()) {
        port = server.secure ? "443" : "80";
    }
    // The length and digit checks must stay before stoi: with them it sees one to five digits, at
    // most 99999, and cannot throw.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(port) < 1 || std::stoi(port) > 65535) {
        return std::nullopt;
    }
    server.port = port;
    return server;
}

std::optional<ServerUrl> parseWebUrl(const std::string& url) {
    for (const auto& [web, socket] : {std::pair{"http://", "ws://"}, std::pair{"https://", "wss://"}}) {
        const std::string_view scheme(web);
        // compare stops at the end of a shorter url, which then simply does not match.
        if (url.compare(0, scheme.size(), scheme) == 0) {
            return parseServerUrl(socket + url.substr(scheme.size()));
        }
    }
    return parseServerUrl(url);
}

std::string pageLink(const ServerUrl& server, const std::string& code, bool watch) {
    const bool usual_port = server.port == (server.secure ? "443" : "80");
    const std::string host = server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host;
    return std::string(server.secure ? "https://" : "http://") + host + (usual_port ? "" : ":" + server.port) +
           "/index.html#" + (watch ? "watch=" : "join=") + code;
}

}  // namespace quendrafel::net
