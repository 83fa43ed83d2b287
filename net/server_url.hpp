// A game server's address, ws://HOST[:PORT][/PATH] or wss://..., and the
// page link that joins or watches a room on it (the server serves the page
// on the same address).
#pragma once

#include <optional>
#include <string>

namespace quendrafel::net {

struct ServerUrl {
    bool secure = false;  // wss://
    std::string host;     // without brackets for an IPv6 address
    std::string port;     // "80" or "443" when the URL gives none
    std::string path;     // "/" when the URL gives none
};

// Nothing for a URL of another scheme, without a host, with a bad port, or
// with bytes a request line cannot carry.
std::optional<ServerUrl> parseServerUrl(const std::string& url);

// The same server for a web request, as the gallery is asked: also
// http://... (as ws://) and https://... (as wss://).
std::optional<ServerUrl> parseWebUrl(const std::string& url);

// http(s)://HOST[:PORT]/index.html#join=CODE (or #watch=CODE).
std::string pageLink(const ServerUrl& server, const std::string& code, bool watch);

}  // namespace quendrafel::net
