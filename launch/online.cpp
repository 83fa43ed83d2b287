/*
 * Runs one online game from the meeting to the goodbye. playOnline builds a session for the
 * player's role, waits in meetOtherPlayer until both sides are ready, gives everyone but the host
 * a scratch folder with the host's files, and then plays on a NetHost wrapped around the window,
 * the transport and the session. The session is shared by all these steps: the title words, the
 * seat and the files to write are all read from it.
 */
#include "launch/online.hpp"

#include <filesystem>
#include <optional>

#include "hosts/net_host.hpp"
#include "launch/online_files.hpp"
#include "net/session.hpp"
#include "storage/scratch_folder.hpp"

namespace quendrafel::launch {

namespace {

// What the window's title says while the players meet.
std::string meetingWords(const net::Session& session, const net::ServerUrl& server, const std::string& address) {
    switch (session.state()) {
        case net::Session::State::Hello:
            return "connecting to " + address;
        case net::Session::State::Room:
            if (session.seat() == net::kHostSeat) {
                return "room " + session.code() + ", " + net::pageLink(server, session.code(), false) +
                       " (waiting for the other player)";
            }
            return "watching room " + session.code();
        case net::Session::State::Measuring:
        case net::Session::State::Starting:
            return "starting";
        // No words once play has begun or the session is over; the empty text clears the title.
        case net::Session::State::Playing:
        case net::Session::State::Ended:
            break;
    }
    return "";
}

}  // namespace

int playOnline(const LaunchOptions& options, const net::ServerUrl& server, const std::string& address, Host& window,
               Transport& transport, const OnlinePlay& how) {
    // Host wins over join, and with neither set the player watches.
    const net::Role role = options.host ? net::Role::Host : !options.join.empty() ? net::Role::Join : net::Role::Watch;
    std::string error;
    // Must run while the current directory is still the one the player chose, since a host's files
    // are read from it.
    net::Session::Setup setup = onlineSetup(role, !options.join.empty() ? options.join : options.watch, options.oneKey,
                                            std::filesystem::current_path(), error);
    if (!error.empty()) {
        how.say(error);
        return 1;
    }
    net::Session session(setup);
    // The callback can run many times: the title is set on each call, but the invitation is
    // printed once.
    bool told = false;
    std::vector<std::string> early;
    const bool met = meetOtherPlayer(
        window, transport, session,
        [&] {
            how.show(meetingWords(session, server, address));
            if (!told && session.state() == net::Session::State::Room && session.seat() == net::kHostSeat) {
                told = true;
                how.say("room " + session.code() + ": your friend plays with quendrafel --join " + session.code() +
                        " --server " + address + ", or opens " + net::pageLink(server, session.code(), false));
            }
        },
        early);
    // A meeting may end without any words to show; the status is 1 either way.
    if (!met) {
        if (!session.endWords().empty()) {
            how.say(session.endWords());
        }
        return 1;
    }
    how.show("");
    // The guest plays the host's files from a folder of its own, gone after.
    std::optional<ScratchFolder> scratch;
    // Declared outside this block and before net, so the folder outlasts both the game and the net
    // host.
    if (session.seat() != net::kHostSeat) {
        scratch.emplace("online");
        // The folder is entered only after every file has been written, so the game never starts
        // on part of a set.
        if (const std::string error = writeOnlineFiles(session.start().files, scratch->path()); !error.empty()) {
            how.say(error);
            return 1;
        }
        scratch->enter();
    }
    // Takes over what the meeting left in early, so that it is not lost between the two; early is
    // not to be used afterwards.
    NetHost net(window, transport, session, std::move(early));
    net.onShown = how.show;
    net.reconnect = how.reconnect;
    // The callback refers to net, so play has to call it before returning. The goodbye is sent
    // before the player is told why the game ended.
    return how.play(net, [&](const ProgramEnd& end) {
        net.sayGoodbye();
        if (const std::string words = net.endWords(end); !words.empty()) {
            how.say(words);
        }
    });
}

}  // namespace quendrafel::launch
