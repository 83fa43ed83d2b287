/*
 * Takes a net game from the first hello to the start of play, and estimates the other machine's
 * clock from ping round trips. receive() moves the state on, while takeOutgoing() runs tick(),
 * adds the hello and due pings, and empties the queue. A host measures once a guest is there,
 * sends Start and plays from its origin time; a guest measures, accepts that Start and waits for
 * the same moment. A resumed seat gets Start first and measures afterwards, and a watcher plays as
 * soon as it accepts Start. Ended is final.
 */
#include "net/session.hpp"

#include <algorithm>

namespace quendrafel::net {

namespace {

constexpr std::uint64_t kPingInPlayEvery_us = 1000000;
constexpr std::size_t kLongestFileName = 64;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperName(const std::string& name) {
    std::string upper_name = name;
    std::transform(upper_name.begin(), upper_name.end(), upper_name.begin(), upper);
    return upper_name;
}

// With separators and colons refused, as well as "." and "..", a name cannot point to another
// directory or drive. A name of 64 bytes passes, one of 65 does not.
bool plainFileName(const std::string& name) {
    if (name.empty() || name.size() > kLongestFileName || name == "." || name == "..") {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > ' ' && byte < 127 && c != '/' && c != '\\' && c != ':' && c != '*' && c != '?';
    });
}

}  // namespace

// Every round trip goes into the ring, but only one at least as short as the best so far sets the
// offset, since the error of the halfway guess is at most half the round trip. Sent at 1000,
// answered with 51200 and received at 1400: the round trip is 400, the middle 1200 and the offset
// 50000.
void SharedClock::sample(std::uint64_t sent_us, std::uint64_t reply_us, std::uint64_t received_us) {
    if (received_us < sent_us) {
        return;
    }
    const std::uint64_t round_trip_us = received_us - sent_us;
    recent_[samples_ % kRecent] = round_trip_us;
    ++samples_;
    if (round_trip_us <= best_us_) {
        best_us_ = round_trip_us;
        // The other clock read reply_us halfway through the round trip.
        const std::uint64_t middle_us = sent_us + round_trip_us / 2;
        // The unsigned difference wraps when the other clock is behind, and the cast turns it
        // negative again: reply 200 with middle 1200 gives -1000.
        offset_us_ = static_cast<std::int64_t>(reply_us - middle_us);
    }
}

std::uint64_t SharedClock::recentWorstRoundTrip_us() const {
    std::uint64_t worst = 0;
    // Until the ring is full only the slots already written count; without samples the result is
    // 0.
    for (std::size_t i = 0; i < std::min<std::uint64_t>(samples_, kRecent); ++i) {
        worst = std::max(worst, recent_[i]);
    }
    return worst;
}

std::uint32_t SharedClock::lead_ms() const {
    // Half the worst round trip, rounded up to whole milliseconds: 45000 us gives 22500, then 23
    // ms. The margin is added before the limits apply.
    const std::uint64_t one_way_ms = (recentWorstRoundTrip_us() / 2 + 999) / 1000;
    const std::uint64_t lead = one_way_ms + kJitterMargin_ms;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(lead, kLeastLead_ms, kMostLead_ms));
}

// Returns the words for the first thing that does not fit, or "" when the start is acceptable,
// which is what receive() tests for. Without an accepts_option function any option at all is
// refused.
std::string startRefusal(const Start& start, const std::string& own_build,
                         const std::function<bool(const std::string&)>& accepts_option) {
    if (start.build != own_build) {
        return "the other game is another build (" + start.build + "; this one is " + own_build + ")";
    }
    for (const std::string& option : start.options) {
        if (!accepts_option || !accepts_option(option)) {
            return "the other game plays with the option " + option + ", which this game does not know";
        }
    }
    std::vector<std::string> names;
    for (const StartFile& file : start.files) {
        if (!plainFileName(file.name)) {
            return "the other game sent a file whose name is not a plain file name";
        }
        // Names are compared in capitals, so "Save.dat" and "SAVE.DAT" count as the same file, as
        // they would on a file system that ignores case.
        const std::string name = upperName(file.name);
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            return "the other game sent two files named " + name;
        }
        names.push_back(name);
    }
    return "";
}

Session::Session(Setup setup) : setup_(std::move(setup)) {}

// A guest, and any resumed seat, adds the measured offset; the sum is signed because the offset
// may be negative.
std::uint64_t Session::sharedNow_us(std::uint64_t now_us) const {
    if (seat_ != kGuestSeat && !resumed()) {
        return now_us;  // the host's clock is the shared one
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(now_us) + clock_.offset_us());
}

// The first reason stands: a connection that drops after a refusal does not replace its words.
void Session::refuse(std::string words) {
    if (state_ == State::Ended) {
        return;
    }
    state_ = State::Ended;
    endWords_ = std::move(words);
}

void Session::connectionLost(const std::string& why) {
    // In play the state is left alone, as the lockstep has its own connectionLost() and ending.
    if (state_ != State::Playing) {
        refuse(why);
    }
}

void Session::receive(const Message& message, std::uint64_t now_us) {
    if (state_ == State::Ended) {
        return;
    }
    if (const auto* room = std::get_if<Room>(&message)) {
        if (state_ != State::Hello) {
            return;
        }
        code_ = room->code;
        seat_ = room->seat;
        token_ = room->token;
        state_ = State::Room;
        if (seat_ == kGuestSeat && !resumed()) {
            otherHere_ = true;  // the host made the room
            state_ = State::Measuring;
        }
    } else if (const auto* peer = std::get_if<Peer>(&message)) {
        if (peer->seat == seat_ || seat_ == kWatcherSeat) {
            return;
        }
        if (resumed()) {
            // The server tells after the room's log whether the other is there.
            otherHere_ = peer->event != PeerEvent::Left;
            // A Start in the log would already have moved the state on to Measuring, so still
            // being in Room means that none came.
            if (state_ == State::Room) {
                refuse("the room's game had not begun");
            }
            return;
        }
        if (peer->event == PeerEvent::Left && state_ != State::Playing) {
            if (seat_ == kHostSeat && state_ != State::Starting) {
                otherHere_ = false;  // the room stays open for another friend
                // The next friend's pongs are counted from zero before a start is sent.
                answers_ = 0;
                state_ = State::Room;
            } else {
                refuse("the other player left before the game began");
            }
        } else if (peer->event != PeerEvent::Left && state_ == State::Room) {
            otherHere_ = true;
            state_ = State::Measuring;
        }
    } else if (const auto* ping = std::get_if<Ping>(&message)) {
        // A game that takes its seat up again knows no shared time to tell
        // until its own pings came back.
        if (ping->seat != seat_ && seat_ != kWatcherSeat && (!resumed() || clock_.known())) {
            // Sending sent_us back lets the asker work out the round trip without remembering its
            // pings.
            outgoing_.emplace_back(Pong{seat_, ping->sent_us, sharedNow_us(now_us)});
        }
    } else if (const auto* pong = std::get_if<Pong>(&message)) {
        if (pong->seat == seat_ || seat_ == kWatcherSeat) {
            return;
        }
        clock_.sample(pong->ping_us, pong->reply_us, now_us);
        ++answers_;
        // Start was accepted before the measuring here, so play begins without waiting for the
        // origin time.
        if (resumed() && state_ == State::Measuring && answers_ >= kPingsBeforeStart) {
            state_ = State::Playing;
        } else if (seat_ == kHostSeat && state_ == State::Measuring && answers_ >= kPingsBeforeStart) {
            start_ = setup_.start;
            start_.seat = kHostSeat;
            start_.build = setup_.build;
            // The lead is fixed here for both machines, since the guest takes it over with Start;
            // later pongs do not change it.
            start_.lead_ms = clock_.lead_ms();
            // Three worst round trips leave time for Start to arrive before the origin: with a
            // worst of 400000 us the origin is at least 1200000 us ahead. now_us can be used as it
            // is because only a host that is not resumed gets here, and its clock is the shared
            // one.
            start_.origin_us =
                now_us + std::max<std::uint64_t>(kLeastStartDelay_us, 3 * clock_.recentWorstRoundTrip_us());
            outgoing_.emplace_back(start_);
            state_ = State::Starting;
        }
    } else if (const auto* start = std::get_if<Start>(&message)) {
        if ((seat_ == kHostSeat && !resumed()) || (state_ != State::Measuring && state_ != State::Room)) {
            return;
        }
        if (std::string why = startRefusal(*start, setup_.build, setup_.acceptsOption); !why.empty()) {
            // takeOutgoing() still empties the queue after the state is Ended, so this goodbye
            // reaches the caller.
            outgoing_.emplace_back(Bye{seat_, ByeReason::Refused, why});
            refuse(why);
            return;
        }
        start_ = *start;
        // The watcher is tested first, so it never waits for pongs, which it ignores.
        state_ = seat_ == kWatcherSeat ? State::Playing : resumed() ? State::Measuring : State::Starting;
    } else if (const auto* bye = std::get_if<Bye>(&message)) {
        // Seat 0 is the server's, also before this game has a seat of its own.
        if ((bye->seat == seat_ && bye->seat != kWatcherSeat) || state_ == State::Playing) {
            return;  // in play the lockstep sees it
        }
        if (bye->seat == kWatcherSeat) {
            refuse(bye->words.empty() ? "the server ended the connection" : bye->words);
        } else {
            refuse(bye->words.empty() ? "the other player left before the game began"
                                      : "the other game refused: " + bye->words);
        }
    }
}

void Session::tick(std::uint64_t now_us) {
    // A guest begins only once it knows the host's clock.
    if (state_ == State::Starting && (seat_ != kGuestSeat || clock_.known()) &&
        sharedNow_us(now_us) >= start_.origin_us) {
        state_ = State::Playing;
    }
}

std::vector<Message> Session::takeOutgoing(std::uint64_t now_us) {
    // Runs first so that a start falling due now already counts as play when the next ping is
    // timed.
    tick(now_us);
    if (!helloSent_) {
        helloSent_ = true;
        outgoing_.emplace_back(Hello{kProtocolVersion, setup_.build, setup_.role, setup_.code, setup_.token});
    }
    const bool pinging = otherHere_ && seat_ != kWatcherSeat &&
                         (state_ == State::Measuring || state_ == State::Starting || state_ == State::Playing);
    if (pinging && now_us >= nextPing_us_) {
        outgoing_.emplace_back(Ping{seat_, now_us});
        // Counted from now, not from the time the ping was due, so a late call sends one ping and
        // not a burst.
        nextPing_us_ = now_us + (state_ == State::Playing ? kPingInPlayEvery_us : kPingEvery_us);
    }
    std::vector<Message> out;
    out.swap(outgoing_);
    return out;
}

std::uint64_t Session::wakeAt_us() const {
    std::uint64_t wake = UINT64_MAX;
    if (otherHere_ && seat_ != kWatcherSeat && state_ != State::Ended) {
        wake = nextPing_us_;
    }
    if (state_ == State::Starting) {
        // The reverse of sharedNow_us() for a guest: with origin 5000000 and offset 50000 its own
        // clock must reach 4950000.
        const auto local_origin = static_cast<std::uint64_t>(static_cast<std::int64_t>(start_.origin_us) -
                                                             (seat_ == kGuestSeat ? clock_.offset_us() : 0));
        wake = std::min(wake, local_origin);
    }
    return wake;
}

}  // namespace quendrafel::net
