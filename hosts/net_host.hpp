// Online play as a host around the real one: every key read gets exactly
// the keys both machines agreed on (net/lockstep.hpp), the game's clock is
// the shared one, and a read or a wait that needs the other machine holds
// the game (the picture stays) while the network is looked after. The game
// itself does not know it is played online.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/transport.hpp"
#include "net/lockstep.hpp"
#include "net/session.hpp"
#include "services/host.hpp"
#include "services/program_end.hpp"

namespace quendrafel {

// Runs the session on `transport` until the game can begin (Playing) or the
// session ended; calls `shown()` at each change of the session's state.
// Looks after `inner`'s window; a closed window ends it. False when no game
// begins. The game's own messages that came meanwhile (a watcher's log, the
// other machine's first wait) are kept in `early` for the net host.
bool meetOtherPlayer(Host& inner, Transport& transport, net::Session& session, const std::function<void()>& shown,
                     std::vector<std::string>& early);

class NetHost final : public Host {
public:
    // The session must be Playing (or Starting, the game then waits for its
    // origin in its first call).
    NetHost(Host& inner, Transport& transport, net::Session& session, std::vector<std::string> early = {});

    // What the player sees while the game waits for the network or the
    // other player ("" when it does not).
    std::function<void(const std::string&)> onShown;
    // A new connection to the same server, for when the one in use breaks:
    // the seat is taken up again with its token, the room's log brings what
    // was missed, and this side's halves the server lacks are sent again.
    // Without it (or after kRejoinFor_us of trying) the game ends where the
    // other's next half is missing.
    std::function<std::unique_ptr<Transport>()> reconnect;

    // The words for this player after the game ended as `end` says, or "".
    std::string endWords(const ProgramEnd& end) const;
    // Tells the other machine the game is over here (after an end of the
    // game's own) and sends what is still queued.
    void sayGoodbye();

    const net::Lockstep& lockstep() const { return lockstep_; }

    void present(const Picture& picture) override;
    void collectKeys(KeySink& sink) override;
    std::uint64_t now_us() override;
    void sleepUntil(std::uint64_t deadline_us) override;
    void waitForInput(std::uint64_t deadline_us) override;
    bool quitRequested() override { return lockstep_.quit(); }
    void closeDisplay() override { inner_.closeDisplay(); }

    // How often the network is looked at while the game is held.
    static constexpr std::uint64_t kLookEvery_us = 3000;
    static constexpr std::uint64_t kRejoinFor_us = 30000000;
    static constexpr std::uint64_t kRejoinEvery_us = 1000000;
    // A game that plays the room's log without the frames' delays still
    // sleeps a moment every so many frames: the page's tab (and a window)
    // must draw and take its events meanwhile, or a long log would freeze it.
    static constexpr std::uint32_t kReplayFramesBetweenSleeps = 8;

private:
    // One round: the window's keys and close, the messages that came, the
    // messages to send; then waits until game time until_us at the latest
    // (0: not at all).
    void pump(std::uint64_t until_us);
    std::uint64_t localOf(std::uint64_t game_us) const;
    void showWaiting();
    // A guest's clock, and a resumed game's once it caught up, moves
    // forward to the shared clock's best measure.
    void followSharedClock();
    void send(const std::vector<net::Message>& messages);
    // Looks after a broken connection; false once there is none to use.
    bool rejoin();

    Host& inner_;
    Transport* transport_;
    std::unique_ptr<Transport> replacement_;
    // This seat's INPUT and WAIT messages, the last kKeptHalves of them.
    std::deque<std::pair<std::uint32_t, std::string>> ownHalves_;
    static constexpr std::size_t kKeptHalves = 256;
    bool rejoining_ = false;
    bool caughtUp_ = false;                   // a resumed game, at its first step of its own
    std::uint32_t replayedWithoutSleep_ = 0;  // frames of the log played since the last sleep
    bool gaveUp_ = false;
    std::uint64_t lostSince_us_ = 0;
    std::uint64_t nextTry_us_ = 0;
    std::uint32_t serverHas_ = 0;  // this seat's last step in the room's log
    net::Session& session_;
    net::Lockstep lockstep_;
    std::int64_t offset_us_ = 0;  // local to shared, moved only forward at waits
    std::uint64_t lastNow_us_ = 0;
    std::uint64_t reads_ = 0;  // the game's key reads
    std::string shown_;
    std::vector<std::string> early_;
    std::array<std::uint8_t, kScreenBytes> picture_{};
};

}  // namespace quendrafel
