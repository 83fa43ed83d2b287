// The lockstep of online play: which keys each of the game's key reads gets,
// agreed by both machines before the read, never guessed.
//
// The game's course depends only on what each key read hands to its queue,
// so a net host tells this class every call the game makes to it, in order,
// and hands each read what read() gives:
// - the first sleep after a read begins a frame (step): its keys go to the
//   first read after the sleep, the one that takes the keys of the frame's
//   delay. Each side closes its half at the frame's slot (the read's time)
//   minus the lead and sends it as INPUT; the read waits for the other half
//   and for the later of the two slots, so both sides leave it together.
// - the first wait for input after a read begins a wait (step): a pause when
//   the game will look again soon, a key wait when it waits for good. The
//   wait lasts, read-less, until it is agreed (a key wait goes on when both
//   have pressed a key, a pause at either's first) and its agreed end time
//   has come; then the next read gets one key, the earliest.
// - every other read gets nothing.
// So a wait costs the same reads on both machines, however long it lasts.
//
// Times are the game's clock in microseconds: the shared clock less the
// game's origin, the same on both machines. Nothing here reads a clock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/codec.hpp"
#include "services/pc_keys.hpp"

namespace quendrafel::net {

// The keys a seat sends as its own: player 1's arrows from seat 1, player 2's
// letters from seat 2 (whose arrows become them), "p" and Escape from both;
// nothing else does anything in a frame. In a wait every key counts.
std::optional<KeyPress> seatKey(std::uint8_t seat, KeyPress key, bool in_wait);

// One list a frame: by press time, ties by seat, each seat's own order kept.
std::vector<KeyPress> mergeKeys(const std::vector<TimedKey>& host_keys, const std::vector<TimedKey>& guest_keys);

// How long a read waits for the network before the player is told.
inline constexpr std::uint64_t kStallShown_us = 500000;
// No word from the other machine for this long ends the game.
inline constexpr std::uint64_t kSilenceLimit_us = 30000000;
// A closed window waits this long for the other machine to end at the same
// read, then ends alone.
inline constexpr std::uint64_t kClosingGrace_us = 1000000;

enum class WaitKind { Pause, KeyWait };

enum class EndCause {
    Closed,       // this window closed; both end at the same read
    OtherClosed,  // the other window closed; both end at the same read
    OtherLeft,    // the other machine said goodbye or went away
    Desync,       // the two games differ
    Silence,      // nothing heard for kSilenceLimit_us
    Broken,       // the other machine sent what this one cannot follow
};

struct Ending {
    EndCause cause = EndCause::Broken;
    std::uint32_t frame = 0;  // the frame at which it came
    std::string detail;       // for Broken and OtherLeft: the other side's words
};

// The words a player sees when the game ends this way ("" for one's own close).
std::string endingWords(const Ending& ending);

class Lockstep {
public:
    // seat: 1 or 2 for a player, 0 for a watcher (who sends nothing and
    // follows both seats' messages as they come).
    Lockstep(std::uint8_t seat, std::uint32_t lead_ms);

    // The game's calls, in order.
    void sleeping(std::uint64_t deadline_us, std::uint32_t picture, std::uint64_t now_us);
    void waiting(WaitKind kind, std::uint64_t now_us);
    // The keys for the game's read now; nothing while it must wait for the
    // other machine or the agreed time (call again at wakeAt_us() or when a
    // message came). Empty keys once the game is to end (quit()).
    std::optional<std::vector<KeyPress>> read(std::uint64_t now_us);
    // True while the game's wait for input must go on.
    bool holdsWait(std::uint64_t now_us);

    // A key of the local player as the window gave it (seatKey picks what
    // is sent of it), and the local window closing.
    void press(KeyPress key, std::uint64_t at_us);
    void closeWindow(std::uint64_t now_us);

    // Every message from the other machine (or, for a watcher, from either).
    void receive(const Message& message, std::uint64_t now_us);
    // The connection is gone, or the other machine's bytes did not decode.
    void connectionLost(std::uint64_t now_us);
    void broken(const std::string& what, std::uint64_t now_us);

    // What to send, in order; call after every other call.
    std::vector<Message> takeOutgoing(std::uint64_t now_us);
    // When something falls due without a message coming in (a frame's
    // cutoff, an agreed time, a timeout): call again then.
    std::uint64_t wakeAt_us() const;

    // A game that takes its seat up again from the start (a reloaded page):
    // its own seat's halves that come (the room's log) are what this seat
    // said before, and the game plays them again, without the frames'
    // delays, until the first step the log does not hold. Call before the
    // first message.
    void catchUp() { catchingUp_ = true; }
    // Playing steps already played (a watcher's or a catch-up's), not
    // waiting for their times.
    bool replaying() const { return watcher() || replayingStep_; }
    // In a pause or a key wait.
    bool inWait() const { return phase_ == Phase::Wait; }

    // The game must end now (the host's quitRequested).
    bool quit() const { return quit_; }
    const std::optional<Ending>& ending() const { return ending_; }
    // The seat whose Escape the game was last handed (0 for none).
    std::uint8_t lastEscapeSeat() const { return lastEscapeSeat_; }

    // For the player: held at a read for the other machine since (0 when
    // not held), and waiting for the other player's key in a key wait.
    std::uint64_t heldSince_us() const { return heldSince_us_; }
    bool waitingForOtherPlayer() const;
    std::uint32_t step() const { return step_; }
    // Both seats' halves of the current frame are here: a watcher behind
    // the game need not wait out the frame's delay.
    bool frameHalvesHere() const;
    std::uint32_t frames() const { return frames_; }
    std::uint32_t lead_ms() const { return lead_ms_; }

private:
    enum class Phase { BetweenSteps, Frame, Wait };

    struct Halves {
        std::optional<Input> input;
        std::optional<Wait> wait;
    };

    bool watcher() const { return seat_ == kWatcherSeat; }
    std::uint8_t otherSeat() const { return seat_ == kHostSeat ? kGuestSeat : kHostSeat; }
    void sendFrameHalf(std::uint64_t now_us, bool now_at_latest = false);
    void sendWaitHalf(std::uint64_t now_us);
    void settleWait();
    void end(EndCause cause, std::uint64_t now_us, std::string detail = {});
    void endStep();
    bool seatClosing(std::uint8_t seat) const;
    const Halves* halvesOf(std::uint8_t seat) const;
    void checkSilence(std::uint64_t now_us);
    void hold(std::uint64_t now_us);
    // A new step: its own half comes from the log while catching up.
    void beginStep();

    std::uint8_t seat_;
    std::uint32_t lead_ms_;
    bool catchingUp_ = false;
    bool replayingStep_ = false;
    Phase phase_ = Phase::BetweenSteps;
    std::uint32_t step_ = 0;
    std::uint32_t frames_ = 0;

    // The current step.
    WaitKind waitKind_ = WaitKind::KeyWait;
    std::uint32_t slot_ms_ = 0;
    std::uint32_t picture_ = 0;
    bool ownSent_ = false;
    std::optional<std::uint64_t> release_us_;  // once the step is agreed
    std::vector<KeyPress> agreedKeys_;
    bool closingStep_ = false;

    // Local keys not sent yet, by press time, none before lastCutoff_ms_.
    std::vector<TimedKey> pending_;
    std::uint32_t lastCutoff_ms_ = 0;

    // Both seats' halves of the steps to come (index: seat).
    std::map<std::uint32_t, Halves> halves_[3];
    std::uint32_t lastHeardStep_[3] = {0, 0, 0};

    std::vector<Message> outgoing_;
    bool closing_ = false;
    std::uint64_t closingSince_us_ = 0;
    bool quit_ = false;
    std::optional<Ending> ending_;
    // The other game said goodbye or its connection went: the end to come
    // once a half of it is missing.
    std::optional<Ending> otherGone_;
    std::uint64_t lastHeard_us_ = 0;
    std::uint64_t heldSince_us_ = 0;
    std::uint8_t lastEscapeSeat_ = 0;
};

}  // namespace quendrafel::net
