// Online play before its first frame, and the clock both machines share.
//
// A connection says HELLO and gets its ROOM (a code and a seat). The host
// then waits for the guest (PEER joined); both ping each other to learn the
// round trip and, on the guest, the host's clock; the host sends START (its
// build, rule options and files, the lead and the moment the game begins on
// its clock), the guest checks it, and both games begin at that moment. The
// host's clock is the shared clock. A watcher takes START from the room's
// log and begins at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/codec.hpp"

namespace quendrafel::net {

// The other machine's clock seen from this one, from answered pings: each
// gives a round trip and, at its middle, the offset between the clocks; the
// shortest round trip's offset is the truest.
class SharedClock {
public:
    void sample(std::uint64_t sent_us, std::uint64_t reply_us, std::uint64_t received_us);
    bool known() const { return samples_ > 0; }
    // What to add to this machine's clock for the other's.
    std::int64_t offset_us() const { return offset_us_; }
    std::uint64_t bestRoundTrip_us() const { return best_us_; }
    // The longest of the last kRecent round trips.
    std::uint64_t recentWorstRoundTrip_us() const;
    // The lead for these round trips: half the worst recent one and a
    // margin for jitter, within kLeastLead_ms to kMostLead_ms.
    std::uint32_t lead_ms() const;

    static constexpr std::size_t kRecent = 16;
    static constexpr std::uint32_t kJitterMargin_ms = 30;
    static constexpr std::uint32_t kLeastLead_ms = 30;
    static constexpr std::uint32_t kMostLead_ms = 250;

private:
    std::uint64_t samples_ = 0;
    std::int64_t offset_us_ = 0;
    std::uint64_t best_us_ = UINT64_MAX;
    std::uint64_t recent_[kRecent] = {};
};

// Why a START cannot be played here, or "" when it can: another build, an
// option this game does not take (accepts_option puts each in force), a
// file name that is no plain name in one folder, two files that would be one.
std::string startRefusal(const Start& start, const std::string& own_build,
                         const std::function<bool(const std::string&)>& accepts_option);

class Session {
public:
    struct Setup {
        Role role = Role::Host;
        std::string build;
        std::string code;  // the room to join or watch
        // The host's start: options and files (lead and origin are filled in).
        Start start;
        // The guest's and watcher's: puts a START's rule option in force,
        // false for one this game does not know.
        std::function<bool(const std::string&)> acceptsOption;
        // A seat taken up again by a game that begins anew (a reloaded
        // page): the seat's token from its ROOM, with role and code. The
        // game then plays the room's START and log, and measures the
        // shared clock afresh, as a guest does.
        Token token{};
    };
    enum class State { Hello, Room, Measuring, Starting, Playing, Ended };

    explicit Session(Setup setup);

    void receive(const Message& message, std::uint64_t now_us);
    // The connection broke before the game began.
    void connectionLost(const std::string& why);
    std::vector<Message> takeOutgoing(std::uint64_t now_us);
    std::uint64_t wakeAt_us() const;

    State state() const { return state_; }
    // Set when state() is Ended: what to tell the player.
    const std::string& endWords() const { return endWords_; }
    const std::string& code() const { return code_; }
    const std::string& build() const { return setup_.build; }
    // A seat taken up again with its token (see Setup::token).
    bool resumed() const { return setup_.token != Token{}; }
    std::uint8_t seat() const { return seat_; }
    const Token& token() const { return token_; }
    // Once Starting: the START both play by.
    const Start& start() const { return start_; }
    // The shared clock's time at local time now_us.
    std::uint64_t sharedNow_us(std::uint64_t now_us) const;
    const SharedClock& clock() const { return clock_; }
    // Starting turns into Playing once the shared clock reaches the origin.
    void tick(std::uint64_t now_us);

    static constexpr std::uint64_t kPingEvery_us = 100000;
    static constexpr std::size_t kPingsBeforeStart = 5;
    // The host begins the game this long after START, to let it arrive.
    static constexpr std::uint64_t kLeastStartDelay_us = 400000;

private:
    void refuse(std::string words);

    Setup setup_;
    State state_ = State::Hello;
    std::string endWords_;
    std::string code_;
    std::uint8_t seat_ = kWatcherSeat;
    Token token_{};
    Start start_;
    SharedClock clock_;
    std::vector<Message> outgoing_;
    bool helloSent_ = false;
    bool otherHere_ = false;
    std::uint64_t nextPing_us_ = 0;
    std::size_t answers_ = 0;
};

}  // namespace quendrafel::net
