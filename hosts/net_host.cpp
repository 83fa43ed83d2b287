/*
 * Play runs in two stages: meetOtherPlayer drives the session until the game can start, setting
 * game messages aside in `early`, and NetHost is then built from that session and list. From there
 * key reads, sleeps and waits run rounds of pump, which passes window keys and network messages to
 * lockstep_ and sends what comes out. Two clocks are in use: the session works in the inner host's
 * local time, lockstep_ in game time counted from the session's origin, and offset_us_ joins them.
 * The inner host and the session are held by reference, so both must outlive the NetHost.
 */
#include "hosts/net_host.hpp"

#include <algorithm>

#include "hosts/demo_host.hpp"
#include "storage/checksum.hpp"

namespace quendrafel {

namespace {

constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;

// Takes every key the window has and hands each to `press` with the time.
class TimedKeys final : public KeySink {
public:
    TimedKeys(net::Lockstep& lockstep, std::uint64_t now_us) : lockstep_(lockstep), now_us_(now_us) {}
    void acceptKey(KeyPress key) override { lockstep_.press(key, now_us_); }

private:
    net::Lockstep& lockstep_;
    std::uint64_t now_us_;
};

// Empties the window's key queue while the players meet, so that keys pressed then do not turn up
// in the game.
class Dropped final : public KeySink {
public:
    void acceptKey(KeyPress /*key*/) override {}
};

void sendAll(Transport& transport, const std::vector<net::Message>& messages) {
    for (const net::Message& message : messages) {
        transport.send(net::encode(message));
    }
}

}  // namespace

bool meetOtherPlayer(Host& inner, Transport& transport, net::Session& session, const std::function<void()>& shown,
                     std::vector<std::string>& early) {
    net::Session::State last = net::Session::State::Ended;
    // Forces one shown() in the first round, even if the session is already in the state that
    // `last` starts with.
    bool first = true;
    while (true) {
        const std::uint64_t now = inner.now_us();
        Dropped dropped;
        inner.collectKeys(dropped);
        if (inner.quitRequested()) {
            sendAll(transport, {net::Bye{session.seat(), net::ByeReason::Closed, ""}});
            return false;
        }
        // What comes after the game's start is the game's own, for the net
        // host: a watcher's log and a quick host's first frames come with it.
        // Until the game begins the clock's pings are still answered here.
        while (session.state() != net::Session::State::Playing) {
            auto bytes = transport.take();
            if (!bytes) {
                break;
            }
            const net::Decoded decoded = net::decode(*bytes);
            if (!decoded.message) {
                session.connectionLost("the server sent what this game cannot read: " + decoded.error);
                break;
            }
            const net::MessageType type = net::typeOf(*decoded.message);
            if (type == net::MessageType::Input || type == net::MessageType::Wait || type == net::MessageType::File ||
                type == net::MessageType::Desync) {
                // The raw bytes are kept in the order they came, since NetHost decodes them again
                // itself.
                early.push_back(std::move(*bytes));
                continue;
            }
            session.receive(*decoded.message, now);
        }
        // Looked at only after the take loop, so messages that arrived before the close still
        // reach the session first.
        if (transport.closed()) {
            const std::string why = transport.closedWhy();
            session.connectionLost(why.empty() ? "the connection to the server closed" : why);
        }
        // Sent before the state is checked below, so the session's last messages go out even in
        // the round that returns.
        sendAll(transport, session.takeOutgoing(now));
        if (first || session.state() != last) {
            first = false;
            last = session.state();
            shown();
        }
        if (session.state() == net::Session::State::Playing) {
            return true;
        }
        if (session.state() == net::Session::State::Ended) {
            return false;
        }
        inner.waitForInput(std::min(session.wakeAt_us(), inner.now_us() + NetHost::kLookEvery_us));
    }
}

NetHost::NetHost(Host& inner, Transport& transport, net::Session& session, std::vector<std::string> early)
    : inner_(inner),
      transport_(&transport),
      session_(session),
      lockstep_(session.seat(), session.start().lead_ms),
      early_(std::move(early)) {
    if (session.seat() == net::kWatcherSeat || session.resumed()) {
        // The game begins now, on its own clock, and plays the log first.
        offset_us_ = static_cast<std::int64_t>(session.start().origin_us) - static_cast<std::int64_t>(inner.now_us());
    } else if (session.seat() == net::kGuestSeat) {
        offset_us_ = session.clock().offset_us();
    }
    if (session.resumed()) {
        // This seat's halves in the log are played before its first step.
        lockstep_.catchUp();
        for (const std::string& bytes : early_) {
            if (const net::Decoded decoded = net::decode(bytes); decoded.message) {
                lockstep_.receive(*decoded.message, inner.now_us());
            }
        }
        // Cleared because pump takes from early_ first and would hand lockstep_ the same messages
        // twice. For a game that is not resumed the list stays, and pump works through it.
        early_.clear();
    }
}

void NetHost::followSharedClock() {
    const bool follows = session_.seat() == net::kGuestSeat || session_.resumed();
    if (follows && session_.seat() != net::kWatcherSeat && !lockstep_.replaying()) {
        // The larger offset wins, so a new measure can only move the game's clock forward.
        offset_us_ = std::max(offset_us_, session_.clock().offset_us());
    }
}

std::uint64_t NetHost::now_us() {
    // Signed, because before the origin the difference is negative; that reads as 0. lastNow_us_
    // then keeps the result from ever stepping back.
    const std::int64_t game =
        static_cast<std::int64_t>(inner_.now_us()) + offset_us_ - static_cast<std::int64_t>(session_.start().origin_us);
    lastNow_us_ = std::max<std::uint64_t>(lastNow_us_, game > 0 ? static_cast<std::uint64_t>(game) : 0);
    return lastNow_us_;
}

std::uint64_t NetHost::localOf(std::uint64_t game_us) const {
    // UINT64_MAX means no deadline and must stay so; the signed sum below would turn it into an
    // ordinary time.
    if (game_us == UINT64_MAX) {
        return UINT64_MAX;
    }
    const std::int64_t local =
        static_cast<std::int64_t>(game_us) + static_cast<std::int64_t>(session_.start().origin_us) - offset_us_;
    return local > 0 ? static_cast<std::uint64_t>(local) : 0;
}

void NetHost::pump(std::uint64_t until_us) {
    std::uint64_t now = now_us();
    TimedKeys keys(lockstep_, now);
    inner_.collectKeys(keys);
    if (inner_.quitRequested()) {
        lockstep_.closeWindow(now);
    }
    // Early messages go before anything new from the transport, which keeps the order of arrival.
    const auto take = [&] {
        if (!early_.empty()) {
            std::optional<std::string> first = std::move(early_.front());
            early_.erase(early_.begin());
            return first;
        }
        return transport_->take();
    };
    while (auto bytes = take()) {
        const net::Decoded decoded = net::decode(*bytes);
        if (!decoded.message) {
            lockstep_.broken(decoded.error, now);
            continue;
        }
        if (rejoining_) {
            // The room's log, then PEER: then the server has all it will have.
            if (net::peekSeat(*bytes) == session_.seat() && net::peekStep(*bytes)) {
                // Finds the highest step of this seat in the log the server plays back. If that is
                // 43 and ownHalves_ holds 40 to 45, the arrival of Peer sends just 44 and 45.
                serverHas_ = std::max(serverHas_, *net::peekStep(*bytes));
            }
            if (std::holds_alternative<net::Peer>(*decoded.message)) {
                rejoining_ = false;
                for (const auto& [step, half] : ownHalves_) {
                    if (step > serverHas_) {
                        transport_->send(half);
                    }
                }
            }
        }
        // The session is given local time and lockstep_ game time; swapping them would upset the
        // timing of both.
        session_.receive(*decoded.message, inner_.now_us());
        lockstep_.receive(*decoded.message, now);
    }
    // While rejoin() returns true the game is merely held; the loss is reported to lockstep_ only
    // once it refuses.
    if (transport_->closed() && !rejoin()) {
        lockstep_.connectionLost(now);
    }
    send(lockstep_.takeOutgoing(now));
    send(session_.takeOutgoing(inner_.now_us()));
    showWaiting();
    now = now_us();
    if (until_us <= now || lockstep_.quit()) {
        return;
    }
    // These three are game times, so the earliest is turned into local time before it meets the
    // session's wake time, which is local already. With now at 100000 and until_us at 116000, the
    // wait ends by 103000 so the network is looked at again.
    std::uint64_t wake = std::min({until_us, lockstep_.wakeAt_us(), now + kLookEvery_us});
    wake = std::min(localOf(wake), session_.wakeAt_us());
    inner_.waitForInput(std::max(wake, inner_.now_us()));
}

void NetHost::send(const std::vector<net::Message>& messages) {
    for (const net::Message& message : messages) {
        std::string bytes = net::encode(message);
        const auto step = net::peekStep(bytes);
        // A message with a step and this seat's number is kept for sending again; with 256 held,
        // the next one pushes out the oldest. Messages of other kinds are not kept, so during a
        // rejoin they are dropped.
        if (step && net::peekSeat(bytes) == session_.seat()) {
            ownHalves_.emplace_back(*step, bytes);
            if (ownHalves_.size() > kKeptHalves) {
                ownHalves_.pop_front();
            }
        }
        // While the seat is taken up again, halves wait in ownHalves_.
        if (!rejoining_) {
            transport_->send(bytes);
        }
    }
}

bool NetHost::rejoin() {
    if (!reconnect || session_.seat() == net::kWatcherSeat || lockstep_.quit() || gaveUp_) {
        return false;
    }
    const std::uint64_t now = inner_.now_us();
    // Set up once per loss: if a replacement breaks before Peer arrives, the 30 seconds still
    // count from the first break. nextTry_us_ = now makes the first try immediate.
    if (!rejoining_) {
        rejoining_ = true;
        lostSince_us_ = now;
        nextTry_us_ = now;
        serverHas_ = 0;
    }
    if (now >= lostSince_us_ + kRejoinFor_us) {
        gaveUp_ = true;
        return false;
    }
    if (now >= nextTry_us_) {
        nextTry_us_ = now + kRejoinEvery_us;
        // The assignment destroys the previous replacement, so transport_ must be pointed at the
        // new one before it is used again.
        replacement_ = reconnect();
        transport_ = replacement_.get();
        const net::Role role = session_.seat() == net::kHostSeat ? net::Role::Host : net::Role::Join;
        // Goes straight to the transport, because send() holds everything back while rejoining_ is
        // set.
        transport_->send(
            net::encode(net::Hello{net::kProtocolVersion, session_.build(), role, session_.code(), session_.token()}));
    }
    return true;
}

void NetHost::showWaiting() {
    std::string words;
    const std::uint64_t now = now_us();
    if (lockstep_.heldSince_us() != 0 && now >= lockstep_.heldSince_us() + net::kStallShown_us) {
        // Whole seconds, so 2700000 us held reads "2 s" and the words, and with them onShown,
        // change once a second at most.
        words = "waiting for the network (" +
                std::to_string((now - lockstep_.heldSince_us()) / kMicrosecondsPerSecond) + " s)";
    } else if (lockstep_.waitingForOtherPlayer()) {
        words = "waiting for the other player";
    }
    if (words != shown_) {
        shown_ = words;
        if (onShown) {
            onShown(words);
        }
    }
}

void NetHost::present(const Picture& picture) {
    keepChangedRows(picture, picture_);
    inner_.present(picture);
}

void NetHost::collectKeys(KeySink& sink) {
    ++reads_;
    pump(0);
    // Holds the game until lockstep_ has the agreed keys for this read; an empty set also ends the
    // loop.
    while (true) {
        if (const auto keys = lockstep_.read(now_us())) {
            for (const KeyPress key : *keys) {
                sink.acceptKey(key);
            }
            break;
        }
        pump(lockstep_.wakeAt_us());
    }
    // Sent at once, so the other machine's read need not wait for our next look.
    send(lockstep_.takeOutgoing(now_us()));
}

void NetHost::sleepUntil(std::uint64_t deadline_us) {
    // The picture and the key reads so far: two games can differ in their
    // reads alone (a key that changed nothing but was read), and their demos
    // would then differ.
    const std::uint64_t picture =
        fnv1a64({reinterpret_cast<const char*>(picture_.data()), picture_.size()}) ^ (reads_ * 0x9E3779B97F4A7C15ULL);
    // Folds the 64-bit value to 32 bits by XOR of its halves, so the upper half still counts.
    lockstep_.sleeping(deadline_us, static_cast<std::uint32_t>(picture ^ (picture >> 32)), now_us());
    // Caught up: from this frame on, the game's clock is the shared one.
    if (session_.resumed() && !caughtUp_ && !lockstep_.replaying()) {
        caughtUp_ = true;
        followSharedClock();
    }
    pump(0);
    // A watcher behind the game, or a game catching up, plays the room's
    // log without its delays.
    if (lockstep_.replaying() && lockstep_.frameHalvesHere() && now_us() < deadline_us) {
        // Skips the frame's delay by moving the clock: with the deadline at 50000 and game time at
        // 20000 the offset grows by 30000, and the game finds itself at its deadline at once.
        offset_us_ += static_cast<std::int64_t>(deadline_us - now_us());
        if (++replayedWithoutSleep_ >= kReplayFramesBetweenSleeps) {
            replayedWithoutSleep_ = 0;
            inner_.sleepUntil(inner_.now_us() + 1);  // the shortest sleep the host has: a page's timer
        }
        return;
    }
    replayedWithoutSleep_ = 0;
    // One pump waits no longer than kLookEvery_us, so a longer sleep takes several rounds; a quit
    // ends it early.
    while (!lockstep_.quit() && now_us() < deadline_us) {
        pump(deadline_us);
    }
}

void NetHost::waitForInput(std::uint64_t deadline_us) {
    // The deadline only picks the kind of wait here; how long the game is held is up to holdsWait.
    lockstep_.waiting(deadline_us == UINT64_MAX ? net::WaitKind::KeyWait : net::WaitKind::Pause, now_us());
    // A better measure of the other clock moves this one forward, here only,
    // where no frame's timing can feel it.
    followSharedClock();
    while (lockstep_.holdsWait(now_us())) {
        pump(lockstep_.wakeAt_us());
    }
}

std::string NetHost::endWords(const ProgramEnd& end) const {
    // An ending known to lockstep_ goes first; otherwise only an Escape from another seat gives
    // words, and the player's own gives "".
    if (lockstep_.ending()) {
        return net::endingWords(*lockstep_.ending());
    }
    const std::uint8_t escape = lockstep_.lastEscapeSeat();
    if (end.reason == EndReason::Escape && escape != 0 && escape != session_.seat()) {
        return session_.seat() == net::kWatcherSeat ? "player " + std::to_string(escape) + " ended the game"
                                                    : "the other player ended the game";
    }
    return "";
}

void NetHost::sayGoodbye() {
    // No Bye if lockstep_ already has an ending, nor from a watcher, who holds no player's seat.
    if (!lockstep_.ending() && session_.seat() != net::kWatcherSeat) {
        transport_->send(net::encode(net::Bye{session_.seat(), net::ByeReason::Left, ""}));
    }
}

}  // namespace quendrafel
