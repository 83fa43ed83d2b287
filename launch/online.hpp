// Online play from the command line, whatever the window and the
// connection: the meeting before the first frame, the files each side plays,
// and the game on a net host.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hosts/transport.hpp"
#include "launch/options.hpp"
#include "net/server_url.hpp"
#include "services/host.hpp"
#include "services/program_end.hpp"

namespace quendrafel::launch {

struct OnlinePlay {
    // The window's title words while the players meet and wait ("" for none).
    std::function<void(const std::string&)> show;
    // A line for the player (the room's code and link, why the game ended).
    std::function<void(const std::string&)> say;
    // Plays the game on `host` and gives the exit status; `at_end` first
    // sees how it ended.
    std::function<int(Host& host, const std::function<void(const ProgramEnd&)>& at_end)> play;
    // A new connection to the server, for when the one in use breaks.
    std::function<std::unique_ptr<Transport>()> reconnect;
};

// Meets the other player in a room of the game server `server` (`address`
// as the player wrote it, which the caller parsed) through `transport`, then
// plays: the host from its own folder, which must be the
// current one, the guest and a watcher from a scratch folder holding the
// host's files. The rule options are those of the host. Returns the exit
// status.
int playOnline(const LaunchOptions& options, const net::ServerUrl& server, const std::string& address, Host& window,
               Transport& transport, const OnlinePlay& how);

}  // namespace quendrafel::launch
