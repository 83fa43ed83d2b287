/*
 * Keeps two copies of a game in step by numbering every frame and every wait for a key as a step,
 * which yields keys only once both seats' halves of it are here. sleeping() or waiting() opens a
 * step, receive() stores the other seat's halves, and read() merges the keys and closes the step.
 * This seat's half is made once per step, when its time or its key has come, and queued until
 * takeOutgoing(). No value from read() means that the caller must ask again later, at the latest
 * at wakeAt_us(). The first end() sets quit_, after which read() gives empty lists at once.
 */
#include "net/lockstep.hpp"

#include <algorithm>

#include "services/ticks.hpp"

namespace quendrafel::net {

namespace {

constexpr std::uint64_t kMicrosecondsPerMillisecond = 1000;
// How far ahead of this machine the other may send: it cannot finish a step
// without this machine's half of it, so one step, and one more for slack.
constexpr std::uint32_t kMostStepsAhead = 2;

// The character must be 0 because the digits of a PC keypad share these scan codes; with a
// character set, the key is a typed digit and not an arrow.
constexpr bool isArrow(KeyPress key) {
    return key.character == 0 && (key.scanCode == kScanUp || key.scanCode == kScanDown || key.scanCode == kScanLeft ||
                                  key.scanCode == kScanRight);
}

// Player 2's letters for the arrows, as one keyboard's group lies.
constexpr KeyPress lettersOfArrow(KeyPress key) {
    // The caller has already made sure that the key is an arrow, so the default case is the left
    // one.
    switch (key.scanCode) {
        case kScanUp:
            return characterKey('s');
        case kScanDown:
            return characterKey('x');
        case kScanRight:
            return characterKey('c');
        default:
            return characterKey('y');
    }
}

// Both 'y' and 'z' pass, as those two letters swap places between keyboard layouts, while
// lettersOfArrow() gives only 'y'.
constexpr bool isPlayer2Letter(KeyPress key) {
    return key.character == 'c' || key.character == 'y' || key.character == 'z' || key.character == 's' ||
           key.character == 'x';
}

// Rounds down, where millisecondsUp() rounds up: 1001 us is 1 here and 2 there, and 1000 us is 1
// in both.
std::uint32_t millisecondsOf(std::uint64_t time_us) {
    return static_cast<std::uint32_t>(time_us / kMicrosecondsPerMillisecond);
}

std::uint32_t millisecondsUp(std::uint64_t time_us) {
    return static_cast<std::uint32_t>((time_us + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond);
}

// A wait ends 1 ms into a clock tick, so that both games, leaving it at the
// same moment, start their next delay in the same tick.
std::uint64_t waitEnd_us(std::uint32_t agreed_ms) {
    const std::uint64_t agreed_us = std::uint64_t{agreed_ms} * kMicrosecondsPerMillisecond;
    return tickStart_us(tickAt(agreed_us) + 1) + kMicrosecondsPerMillisecond;
}

// Both machines must put the same keys in the same order, so a tie in time cannot be left open: of
// two keys at 500 ms the host's comes first.
bool earlier(const TimedKey& a, std::uint8_t seat_a, const TimedKey& b, std::uint8_t seat_b) {
    return a.at_ms != b.at_ms ? a.at_ms < b.at_ms : seat_a < seat_b;
}

}  // namespace

// Decides what a key pressed on one seat's keyboard means to the game, or that it means nothing.
// In a wait any key counts. In a frame both seats have Escape and 'p', the host has only the
// arrows besides, and the guest only player 2's letters, so a 'c' typed by the host is dropped.
// The guest's arrows turn into letters before any of this, in a wait as well.
std::optional<KeyPress> seatKey(std::uint8_t seat, KeyPress key, bool in_wait) {
    if (seat != kHostSeat && seat != kGuestSeat) {
        return std::nullopt;
    }
    if (seat == kGuestSeat && isArrow(key)) {
        return lettersOfArrow(key);
    }
    if (in_wait || key.character == kEscapeCharacter || key.character == 'p') {
        return key;
    }
    if (seat == kHostSeat ? isArrow(key) : isPlayer2Letter(key)) {
        return key;
    }
    return std::nullopt;
}

namespace {

struct SeatKey {
    KeyPress key;
    std::uint8_t seat;
};

// Merges two lists that must each be in time order already. Host keys at 100 and 300 and guest
// keys at 100 and 200 give host 100, guest 100, guest 200, host 300.
std::vector<SeatKey> mergeWithSeats(const std::vector<TimedKey>& host_keys, const std::vector<TimedKey>& guest_keys) {
    std::vector<SeatKey> merged;
    merged.reserve(host_keys.size() + guest_keys.size());
    std::size_t h = 0;
    std::size_t g = 0;
    while (h < host_keys.size() || g < guest_keys.size()) {
        // The test for an exhausted guest list comes first, so guest_keys[g] is never read past
        // its end.
        const bool host_first = g == guest_keys.size() ||
                                (h < host_keys.size() && !earlier(guest_keys[g], kGuestSeat, host_keys[h], kHostSeat));
        merged.push_back(host_first ? SeatKey{host_keys[h++].key, kHostSeat}
                                    : SeatKey{guest_keys[g++].key, kGuestSeat});
    }
    return merged;
}

}  // namespace

std::vector<KeyPress> mergeKeys(const std::vector<TimedKey>& host_keys, const std::vector<TimedKey>& guest_keys) {
    std::vector<KeyPress> keys;
    for (const SeatKey& key : mergeWithSeats(host_keys, guest_keys)) {
        keys.push_back(key.key);
    }
    return keys;
}

// The words also go to the other machine in the Bye that end() queues. The 30 s is plain text and
// does not follow kSilenceLimit_us, which sets the real limit.
std::string endingWords(const Ending& ending) {
    switch (ending.cause) {
        case EndCause::Closed:
            return "";
        case EndCause::OtherClosed:
            return "the other player closed the game";
        case EndCause::OtherLeft:
            return ending.detail.empty() ? "the other player left" : "the other player left: " + ending.detail;
        case EndCause::Desync:
            return "the two games differ from frame " + std::to_string(ending.frame);
        case EndCause::Silence:
            return "nothing came from the other player for 30 s";
        case EndCause::Broken:
            return "the other machine sent what this game cannot follow: " + ending.detail;
    }
    return "";
}

Lockstep::Lockstep(std::uint8_t seat, std::uint32_t lead_ms) : seat_(seat), lead_ms_(lead_ms) {}

// Opens a frame's step at the start of its delay; further calls before read() closes the step
// change nothing. The step number counts waits too, while frames_ counts frames alone.
void Lockstep::sleeping(std::uint64_t deadline_us, std::uint32_t picture, std::uint64_t now_us) {
    if (quit_ || phase_ != Phase::BetweenSteps) {
        return;  // the same delay slept on
    }
    phase_ = Phase::Frame;
    ++step_;
    ++frames_;
    // Rounded up so that the frame is never released before its deadline: 100500 us becomes slot
    // 101 ms.
    slot_ms_ = millisecondsUp(deadline_us);
    picture_ = picture;
    beginStep();
    // The game played again must show what it showed the first time.
    const Halves* own = halvesOf(seat_);
    if (replayingStep_ && own->input && own->input->picture != picture_) {
        end(EndCause::Desync, now_us);
        return;
    }
    sendFrameHalf(now_us);
}

// Must run after step_ has moved on, because it looks up this seat's half by the new number. While
// the game catches up, a logged half of this seat makes the step a replay, and ownSent_ keeps that
// half from being sent twice. The first step without one ends the catching up, and receive() then
// refuses copies of this seat's halves again.
void Lockstep::beginStep() {
    ownSent_ = false;
    closingStep_ = false;
    release_us_.reset();
    replayingStep_ = false;
    if (catchingUp_) {
        replayingStep_ = halvesOf(seat_) != nullptr;
        // Past the log, this seat speaks for itself again.
        catchingUp_ = replayingStep_;
        ownSent_ = replayingStep_;
    }
    if (replayingStep_) {
        pending_.clear();
    }
}

void Lockstep::waiting(WaitKind kind, std::uint64_t now_us) {
    if (quit_ || phase_ != Phase::BetweenSteps) {
        return;  // the same wait looked at again
    }
    phase_ = Phase::Wait;
    ++step_;
    waitKind_ = kind;
    beginStep();
    // A key pressed earlier may answer the wait at once, and the other seat's half may have come
    // before this game got here, so both are tried right away.
    sendWaitHalf(now_us);
    settleWait();
}

// Queues this seat's Input once the cutoff, lead_ms_ before the slot, is reached. Until then more
// keys for this frame may come, unless the caller says that the half can wait no longer.
void Lockstep::sendFrameHalf(std::uint64_t now_us, bool now_at_latest) {
    if (watcher() || ownSent_ || phase_ != Phase::Frame) {
        return;
    }
    // With slot 5000 and a lead of 100 the cutoff is 4900: a key at 4899 goes into this half and
    // one at 4900 stays for a later frame. A slot within the lead would wrap below zero, so its
    // cutoff is 0 and it takes no keys.
    const std::uint32_t cutoff_ms = slot_ms_ > lead_ms_ ? slot_ms_ - lead_ms_ : 0;
    if (millisecondsOf(now_us) < cutoff_ms && !now_at_latest) {
        return;
    }
    Input half;
    half.seat = seat_;
    half.step = step_;
    half.slot_ms = slot_ms_;
    half.closing = closing_;
    half.picture = picture_;
    half.ack = lastHeardStep_[otherSeat()];
    const auto late =
        std::find_if(pending_.begin(), pending_.end(), [&](const TimedKey& key) { return key.at_ms >= cutoff_ms; });
    // Each key taken is earlier than the cutoff and so earlier than slot_ms, which means the wire
    // carries its time exactly and both machines merge the same numbers. A key that means nothing
    // in a frame is left out here but still removed from pending_.
    for (auto key = pending_.begin(); key != late; ++key) {
        if (const auto acting = seatKey(seat_, key->key, false)) {
            half.keys.push_back(TimedKey{*acting, key->at_ms});
        }
    }
    pending_.erase(pending_.begin(), late);
    // press() moves later keys up to this time, so a key that arrives after its half has gone
    // lands in the next one instead of claiming a time already dealt with.
    lastCutoff_ms_ = std::max(lastCutoff_ms_, cutoff_ms);
    ownSent_ = true;
    closingStep_ = closing_;
    // Stored before the move below, since read() looks for this seat's half in halves_ just as for
    // the other's.
    halves_[seat_][step_].input = half;
    outgoing_.emplace_back(std::move(half));
}

// Can be called at any time, as it does nothing unless a wait is open and still lacks this seat's
// half. Closing goes before a key, and one key at most is taken, so further keys stay for later
// steps.
void Lockstep::sendWaitHalf(std::uint64_t now_us) {
    if (watcher() || ownSent_ || phase_ != Phase::Wait) {
        return;
    }
    Wait half;
    half.seat = seat_;
    half.step = step_;
    if (closing_) {
        half.closing = true;
        half.at_ms = millisecondsOf(now_us);
    } else if (!pending_.empty()) {
        half.key = seatKey(seat_, pending_.front().key, true);
        half.at_ms = pending_.front().at_ms;
        pending_.erase(pending_.begin());
    } else {
        const Halves* other = halvesOf(otherSeat());
        // In a key wait each player must press a key, so this side stays silent until it has one.
        // In a pause one key is enough, and this side answers without a key only after the other's
        // has come.
        if (waitKind_ != WaitKind::Pause || other == nullptr || !other->wait || !other->wait->key) {
            return;  // nothing to say yet
        }
        // The other's key ends the pause; this side says it has none.
        half.at_ms = millisecondsOf(now_us);
    }
    ownSent_ = true;
    closingStep_ = half.closing;
    halves_[seat_][step_].wait = half;
    outgoing_.emplace_back(std::move(half));
}

const Lockstep::Halves* Lockstep::halvesOf(std::uint8_t seat) const {
    const auto found = halves_[seat].find(step_);
    return found == halves_[seat].end() ? nullptr : &found->second;
}

bool Lockstep::seatClosing(std::uint8_t seat) const {
    for (const auto& [step, halves] : halves_[seat]) {
        // The closing half may belong to a step that this game has not reached yet, so all steps
        // from the current one on are searched.
        if (step >= step_ && ((halves.input && halves.input->closing) || (halves.wait && halves.wait->closing))) {
            return true;
        }
    }
    return false;
}

// Fixes the outcome of a wait as soon as both halves are here. A set release_us_ means that it is
// fixed, so repeated calls cannot change it.
void Lockstep::settleWait() {
    if (phase_ != Phase::Wait || release_us_ || quit_) {
        return;
    }
    const Halves* host = halvesOf(kHostSeat);
    const Halves* guest = halvesOf(kGuestSeat);
    // An Input under this number means that the other game is in a frame where this one waits, so
    // the two have parted.
    for (const Halves* halves : {host, guest}) {
        if (halves != nullptr && halves->input) {
            end(EndCause::Desync, 0);
            return;
        }
    }
    // The conditional makes a copy that lives as long as the reference, so a seat without halves
    // reads simply as an empty Wait.
    const std::optional<Wait>& host_wait = host != nullptr ? host->wait : std::nullopt;
    const std::optional<Wait>& guest_wait = guest != nullptr ? guest->wait : std::nullopt;
    // A closing window ends the wait for both at once, whatever the other says.
    if ((host_wait && host_wait->closing) || (guest_wait && guest_wait->closing)) {
        closingStep_ = true;
        agreedKeys_.clear();
        // Zero is a set value, not an absent one: the wait is over whatever the clock says, and
        // read() then ends the game.
        release_us_ = 0;
        return;
    }
    if (!host_wait || !guest_wait) {
        return;
    }
    // A key wait's half always has a key: one without is a pause's answer,
    // and the other game is in a pause where this one waits for a key.
    if (waitKind_ == WaitKind::KeyWait && (!host_wait->key || !guest_wait->key)) {
        // Here one side answered a pause while this game needs a key from each player, so no later
        // message could settle the step.
        end(EndCause::Desync, 0);
        return;
    }
    if (!host_wait->key && !guest_wait->key) {
        end(EndCause::Broken, 0, "a pause that no key ended");
        return;
    }
    const bool host_first =
        host_wait->key && (!guest_wait->key || !earlier(TimedKey{*guest_wait->key, guest_wait->at_ms}, kGuestSeat,
                                                        TimedKey{*host_wait->key, host_wait->at_ms}, kHostSeat));
    // The game gets one key, the earlier of the two, with the host's winning a tie.
    agreedKeys_ = {host_first ? *host_wait->key : *guest_wait->key};
    // Counted from the later half, with the lead on top to give that half time to arrive. Keys at
    // 1000 and 1200 with a lead of 100 agree on 1300 ms, which waitEnd_us() then moves into the
    // next tick on both machines alike.
    release_us_ = waitEnd_us(std::max(host_wait->at_ms, guest_wait->at_ms) + lead_ms_);
}

// An absent value means that the game must hold and ask again; an empty list means that it may go
// on without keys.
std::optional<std::vector<KeyPress>> Lockstep::read(std::uint64_t now_us) {
    if (quit_) {
        return std::vector<KeyPress>{};
    }
    if (phase_ == Phase::BetweenSteps) {
        return std::vector<KeyPress>{};  // not a frame's or a wait's read
    }
    if (phase_ == Phase::Wait) {
        if (holdsWait(now_us)) {
            return std::nullopt;
        }
        // holdsWait() can end the game while it looks, so quit_ is tested again before the agreed
        // keys are used.
        if (quit_) {
            return std::vector<KeyPress>{};
        }
        if (closingStep_) {
            end(seatClosing(seat_) ? EndCause::Closed : EndCause::OtherClosed, now_us);
            return std::vector<KeyPress>{};
        }
        std::vector<KeyPress> keys = std::move(agreedKeys_);
        endStep();
        return keys;
    }
    // A frame's read: the keys of the frame's delay.
    // Sent by now at the latest, even where the cutoff is still to come.
    sendFrameHalf(now_us, true);
    // In a frame only this seat's own half sets closingStep_. That half is queued already, so the
    // other game learns at which step this one stopped.
    if (closingStep_) {
        end(EndCause::Closed, now_us);
        return std::vector<KeyPress>{};
    }
    const Halves* host = halvesOf(kHostSeat);
    const Halves* guest = halvesOf(kGuestSeat);
    for (const Halves* halves : {host, guest}) {
        // The other game waits for a key at the step where this one draws a frame.
        if (halves != nullptr && halves->wait) {
            end(EndCause::Desync, now_us);
            return std::vector<KeyPress>{};
        }
        if (halves != nullptr && halves->input && halves->input->closing) {
            end(EndCause::OtherClosed, now_us);
            return std::vector<KeyPress>{};
        }
    }
    if (host == nullptr || guest == nullptr || !host->input || !guest->input) {
        hold(now_us);
        return quit_ ? std::optional<std::vector<KeyPress>>(std::vector<KeyPress>{}) : std::nullopt;
    }
    // Compared before any key is handed out, so two games that differ do not play on. Agreeing
    // pictures prove only that the games matched up to this step.
    if (host->input->picture != guest->input->picture) {
        if (!watcher()) {
            // Queued before end(), so that it leaves ahead of the Bye.
            outgoing_.emplace_back(Desync{seat_, step_, frames_, picture_});
        }
        end(EndCause::Desync, now_us);
        return std::vector<KeyPress>{};
    }
    // Both machines take the later slot: slots 5000 and 5020 release the frame at 5020 ms on each.
    // A replayed step does not wait for the clock.
    release_us_ = std::uint64_t{std::max(host->input->slot_ms, guest->input->slot_ms)} * kMicrosecondsPerMillisecond;
    if (!replaying() && now_us < *release_us_) {
        return std::nullopt;
    }
    bool escape_in_read = false;
    std::vector<KeyPress> keys;
    for (const SeatKey& key : mergeWithSeats(host->input->keys, guest->input->keys)) {
        // The first Escape of a read is the one the game acts on.
        if (key.key.character == kEscapeCharacter && !escape_in_read) {
            lastEscapeSeat_ = key.seat;
            escape_in_read = true;
        }
        keys.push_back(key.key);
    }
    // endStep() erases the halves that host and guest point into, so the merge has to be finished
    // first.
    endStep();
    return keys;
}

// True means keep waiting. False means that the wait is settled or the game has ended, and the
// following read() tells which.
bool Lockstep::holdsWait(std::uint64_t now_us) {
    if (quit_ || phase_ != Phase::Wait) {
        return false;
    }
    sendWaitHalf(now_us);
    settleWait();
    if (quit_) {
        return false;
    }
    if (!release_us_) {
        hold(now_us);
        return !quit_;
    }
    heldSince_us_ = 0;
    return !replaying() && now_us < *release_us_;
}

// Called when a half is missing, and decides whether to go on waiting or end the game. A known
// departure comes first because it gives a better reason than silence, and it is acted on only
// here so that the halves that did arrive are played out.
void Lockstep::hold(std::uint64_t now_us) {
    if (otherGone_) {
        end(otherGone_->cause, now_us, otherGone_->detail);
        return;
    }
    // Only a half that should have come is the network's: a wait for a key
    // is the players' (a pause's answer, once this side's key went, is not).
    const bool network = phase_ == Phase::Frame || (waitKind_ == WaitKind::Pause && ownSent_ && !watcher());
    if (network && heldSince_us_ == 0) {
        // Zero stands for not being held, so a hold that begins at time 0 is noted as 1.
        heldSince_us_ = std::max<std::uint64_t>(now_us, 1);
    }
    // A closed window waits only this long for the other side's half, so a dead connection cannot
    // keep it open.
    if (closing_ && now_us >= closingSince_us_ + kClosingGrace_us) {
        end(EndCause::Closed, now_us);
        return;
    }
    checkSilence(now_us);
}

void Lockstep::checkSilence(std::uint64_t now_us) {
    if (!watcher() && now_us >= lastHeard_us_ + kSilenceLimit_us) {
        end(EndCause::Silence, now_us);
    }
}

void Lockstep::endStep() {
    phase_ = Phase::BetweenSteps;
    heldSince_us_ = 0;
    release_us_.reset();
    for (auto& seat_halves : halves_) {
        // Removes everything up to and including this step but keeps later ones, because the other
        // machine may be ahead: after step 7, halves for 8 and 9 stay.
        seat_halves.erase(seat_halves.begin(), seat_halves.upper_bound(step_));
    }
}

// The first cause stands; later calls change nothing and send no second Bye.
void Lockstep::end(EndCause cause, std::uint64_t now_us, std::string detail) {
    static_cast<void>(now_us);
    if (ending_) {
        return;
    }
    // Must be set before the Bye is built, as its words come from ending_.
    ending_ = Ending{cause, frames_, std::move(detail)};
    quit_ = true;
    if (watcher()) {
        return;
    }
    ByeReason reason = ByeReason::Left;
    switch (cause) {
        case EndCause::Closed:
            reason = ByeReason::Closed;
            break;
        case EndCause::Desync:
            reason = ByeReason::Desync;
            break;
        case EndCause::Silence:
            reason = ByeReason::Timeout;
            break;
        case EndCause::Broken:
            reason = ByeReason::Broken;
            break;
        // The other side is already leaving, so the Bye keeps the plain reason Left.
        case EndCause::OtherClosed:
        case EndCause::OtherLeft:
            break;
    }
    outgoing_.emplace_back(Bye{seat_, reason, endingWords(*ending_)});
}

void Lockstep::press(KeyPress key, std::uint64_t at_us) {
    // A key pressed while the game plays its past acts on nothing seen.
    if (replaying() || quit_) {
        return;
    }
    const TimedKey timed{key, std::max(millisecondsOf(at_us), lastCutoff_ms_)};
    // Inserting behind keys of equal time keeps the order of pressing. The cutoff search in
    // sendFrameHalf() and the merge both need pending_ sorted by time.
    const auto after = std::upper_bound(pending_.begin(), pending_.end(), timed,
                                        [](const TimedKey& a, const TimedKey& b) { return a.at_ms < b.at_ms; });
    pending_.insert(after, timed);
    sendWaitHalf(at_us);
    settleWait();
}

// Closing is a step both games agree on, not an instant stop. In a wait the closing half goes out
// now if none has been sent; otherwise the next half carries it. A watcher sends no halves and
// ends at once.
void Lockstep::closeWindow(std::uint64_t now_us) {
    if (closing_ || quit_) {
        return;
    }
    closing_ = true;
    closingSince_us_ = now_us;
    if (watcher()) {
        end(EndCause::Closed, now_us);
        return;
    }
    sendWaitHalf(now_us);
    settleWait();
}

// Stores what the other side sent and notes when it was last heard. A Desync has no branch here,
// since read() finds a difference by comparing the pictures itself.
void Lockstep::receive(const Message& message, std::uint64_t now_us) {
    if (quit_) {
        return;
    }
    const auto take = [&](std::uint8_t seat, std::uint32_t step, auto&& store) {
        // This seat's own halves are taken only while catching up, when they come from the log.
        if ((seat != kHostSeat && seat != kGuestSeat) || (seat == seat_ && !catchingUp_)) {
            return;
        }
        if (seat != seat_) {
            // Done before the step is looked at, so even a repeated half proves that the other
            // side is alive.
            lastHeard_us_ = std::max(lastHeard_us_, now_us);
        }
        if (step < step_ || (step == step_ && phase_ == Phase::BetweenSteps) || step == 0) {
            return;  // a step done: a copy of what came before
        }
        // The log runs ahead of a game that catches up.
        if (!watcher() && !catchingUp_ && step > step_ + kMostStepsAhead) {
            // At step 10 a half for step 12 is kept and one for 13 ends the game.
            end(EndCause::Broken, now_us,
                "step " + std::to_string(step) + " while this game is at " + std::to_string(step_));
            return;
        }
        Halves& halves = halves_[seat][step];
        if (halves.input || halves.wait) {
            return;  // the first copy counts
        }
        store(halves);
        lastHeardStep_[seat] = std::max(lastHeardStep_[seat], step);
    };
    if (const auto* input = std::get_if<Input>(&message)) {
        take(input->seat, input->step, [&](Halves& halves) { halves.input = *input; });
    } else if (const auto* wait = std::get_if<Wait>(&message)) {
        take(wait->seat, wait->step, [&](Halves& halves) { halves.wait = *wait; });
        // The other's key may call for this side's answer to a pause, so sending comes before
        // settling.
        sendWaitHalf(now_us);
        settleWait();
    } else if (const auto* bye = std::get_if<Bye>(&message)) {
        if (bye->seat == seat_ || (watcher() && bye->seat == kWatcherSeat)) {
            return;
        }
        // A window closed at an agreed step: the game goes on to that step.
        if (bye->seat != kWatcherSeat && seatClosing(bye->seat)) {
            return;
        }
        // The other game ended after the halves it sent: this one plays
        // them too, and ends where the next is missing.
        Ending gone{EndCause::OtherLeft, 0, {}};
        switch (bye->reason) {
            case ByeReason::Closed:
                gone.cause = EndCause::OtherClosed;
                break;
            case ByeReason::Desync:
                gone.cause = EndCause::Desync;
                break;
            case ByeReason::Refused:
            case ByeReason::Broken:
                // The server's or the other game's own words say what it refused.
                gone.detail = bye->words;
                break;
            case ByeReason::Left:
            case ByeReason::Timeout:
                break;
        }
        // The first word of a departure counts, including one noted by connectionLost().
        if (!otherGone_) {
            otherGone_ = gone;
        }
        if (bye->seat == kWatcherSeat) {
            end(gone.cause, now_us, gone.detail);  // the server's
        }
    } else if (const auto* ping = std::get_if<Ping>(&message)) {
        if (ping->seat != seat_) {
            lastHeard_us_ = std::max(lastHeard_us_, now_us);
        }
    } else if (const auto* pong = std::get_if<Pong>(&message)) {
        if (pong->seat != seat_) {
            lastHeard_us_ = std::max(lastHeard_us_, now_us);
        }
    } else if (const auto* file = std::get_if<FileSeen>(&message)) {
        if (file->seat != seat_) {
            lastHeard_us_ = std::max(lastHeard_us_, now_us);
        }
    }
}

void Lockstep::connectionLost(std::uint64_t now_us) {
    static_cast<void>(now_us);
    // Whatever came before plays on; the game ends where a half is missing.
    if (!otherGone_) {
        otherGone_ = Ending{EndCause::OtherLeft, 0, "the connection is gone"};
    }
}

// Ends the game at once, unlike connectionLost(), which lets the halves already here be played.
void Lockstep::broken(const std::string& what, std::uint64_t now_us) { end(EndCause::Broken, now_us, what); }

// Besides read(), this is where a frame's half leaves once its cutoff has passed, so it must be
// called often enough during a delay. The swap empties the queue, so each message is handed over
// once.
std::vector<Message> Lockstep::takeOutgoing(std::uint64_t now_us) {
    sendFrameHalf(now_us);
    sendWaitHalf(now_us);
    settleWait();
    std::vector<Message> out;
    out.swap(outgoing_);
    return out;
}

// The earliest moment at which time alone changes something: this seat's cutoff, an agreed
// release, the silence limit or the end of the closing grace. After the end there is none, hence
// the largest value.
std::uint64_t Lockstep::wakeAt_us() const {
    if (quit_) {
        return UINT64_MAX;
    }
    std::uint64_t wake = UINT64_MAX;
    if (phase_ == Phase::Frame && !ownSent_ && !watcher()) {
        // Must match the cutoff in sendFrameHalf(). Slot 5000 with a lead of 100 wakes at 4900000
        // us, the first moment at which that function sends.
        const std::uint32_t cutoff_ms = slot_ms_ > lead_ms_ ? slot_ms_ - lead_ms_ : 0;
        wake = std::min(wake, std::uint64_t{cutoff_ms} * kMicrosecondsPerMillisecond);
    }
    if (phase_ != Phase::BetweenSteps && release_us_) {
        wake = std::min(wake, *release_us_);
    }
    if (!watcher()) {
        wake = std::min(wake, lastHeard_us_ + kSilenceLimit_us);
        if (closing_) {
            wake = std::min(wake, closingSince_us_ + kClosingGrace_us);
        }
    }
    return wake;
}

// Tells only that both halves are here, not that their pictures agree or that the release time has
// come.
bool Lockstep::frameHalvesHere() const {
    if (phase_ != Phase::Frame) {
        return false;
    }
    const Halves* host = halvesOf(kHostSeat);
    const Halves* guest = halvesOf(kGuestSeat);
    return host != nullptr && guest != nullptr && host->input && guest->input;
}

bool Lockstep::waitingForOtherPlayer() const {
    // An unset release_us_ means that the other's half is still missing. A pause is left out
    // because either player's key can end it.
    return phase_ == Phase::Wait && waitKind_ == WaitKind::KeyWait && ownSent_ && !release_us_;
}

}  // namespace quendrafel::net
