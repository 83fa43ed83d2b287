// The lockstep on two simulated machines: each runs a model of the game's
// calls to its host (a plain read, a frame's delay, the frame's read, pauses
// and key waits that the delivered keys start), and a network between them
// delays, duplicates and reorders messages as told. Both machines must hand
// their reads the same keys, whatever the network does.
#include "net/lockstep.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "services/ticks.hpp"

namespace quendrafel::net {
namespace {

constexpr std::uint64_t kMs = 1000;

std::string keyName(KeyPress key) {
    if (key.character != 0) {
        return key.character == kEscapeCharacter ? std::string("esc")
                                                 : std::string(1, static_cast<char>(key.character));
    }
    return "scan" + std::to_string(key.scanCode);
}

std::string keysText(const std::vector<KeyPress>& keys) {
    std::string text;
    for (const KeyPress key : keys) {
        text += (text.empty() ? "" : " ") + keyName(key);
    }
    return text;
}

struct Network {
    std::uint64_t oneWay_us = 0;
    std::uint64_t jitter_us = 0;
    bool duplicates = false;
    bool reorders = false;  // with jitter, later messages may overtake earlier ones
};

// One machine: the game model on a lockstep.
class Machine {
public:
    Machine(std::uint8_t seat, std::uint32_t lead_ms) : seat(seat), lockstep(seat, lead_ms) {}

    const std::uint8_t seat;
    Lockstep lockstep;
    std::multimap<std::uint64_t, KeyPress> presses;
    std::uint64_t closeAt_us = UINT64_MAX;
    std::uint32_t framesToPlay = 200;
    // Every read's keys, in order; and the reads that got some.
    std::vector<std::string> reads;
    std::map<std::size_t, std::string> keyedReads;
    std::vector<std::uint64_t> frameReadTimes_us;
    int stalls = 0;
    bool done = false;
    // Changes the game's picture from this frame on, as a bug would.
    std::uint32_t brokenFromFrame = UINT32_MAX;
    // How late the machine wakes from each frame's delay (a busy machine).
    std::uint64_t oversleep_us = 0;
    // A key wait (an intermission) after every this many frames.
    std::uint32_t keyWaitEvery = 40;

    // The longest the game was held for the network, as the player was told.
    std::uint64_t longestHeld_us = 0;

    // Runs the model as far as it can at now; returns when it next wants to run.
    std::uint64_t run(std::uint64_t now_us) {
        if (lockstep.heldSince_us() != 0) {
            longestHeld_us = std::max(longestHeld_us, now_us - lockstep.heldSince_us());
        }
        while (!done) {
            if (now_us >= closeAt_us) {
                lockstep.closeWindow(now_us);
                closeAt_us = UINT64_MAX;
            }
            switch (state_) {
                case State::FrameStart: {
                    if (lockstep.frames() >= framesToPlay) {
                        done = true;
                        break;
                    }
                    // The frame's first read (the one-key rule's thrown-away key).
                    plainRead(now_us);
                    const std::uint64_t begin_us = now_us + kWork_us;
                    wake_us_ = tickStart_us(tickAt(begin_us) + 2);
                    const std::uint32_t frame = lockstep.frames() + 1;
                    lockstep.sleeping(wake_us_, frame >= brokenFromFrame ? picture_ + 1 : picture_, begin_us);
                    state_ = State::Sleeping;
                    break;
                }
                case State::Sleeping:
                    // A game that catches up plays the log without the delays.
                    if (now_us < wake_us_ + oversleep_us && !lockstep.replaying()) {
                        return wake_us_ + oversleep_us;
                    }
                    state_ = State::FrameRead;
                    break;
                case State::FrameRead: {
                    const auto keys = lockstep.read(now_us);
                    if (!keys) {
                        return lockstep.wakeAt_us();
                    }
                    if (now_us > std::max(wake_us_, (wake_us_ + kMs - 1) / kMs * kMs) + kMs) {
                        ++stalls;
                    }
                    note(*keys);
                    if (lockstep.quit()) {
                        done = true;
                        break;
                    }
                    frameReadTimes_us.push_back(now_us);
                    const bool pause =
                        std::any_of(keys->begin(), keys->end(), [](KeyPress k) { return k.character == 'p'; });
                    if (pause || lockstep.frames() % keyWaitEvery == 0) {
                        plainRead(now_us);
                        lockstep.waiting(pause ? WaitKind::Pause : WaitKind::KeyWait, now_us);
                        state_ = State::Holding;
                    } else {
                        state_ = State::FrameStart;
                    }
                    break;
                }
                case State::Holding:
                    if (lockstep.holdsWait(now_us)) {
                        return lockstep.wakeAt_us();
                    }
                    state_ = State::WaitRead;
                    break;
                case State::WaitRead: {
                    const auto keys = lockstep.read(now_us);
                    EXPECT_TRUE(keys) << "a wait let go before its key was agreed";
                    note(keys ? *keys : std::vector<KeyPress>{});
                    if (lockstep.quit()) {
                        done = true;
                        break;
                    }
                    waitEnds_us.push_back(now_us);
                    state_ = State::FrameStart;
                    break;
                }
            }
        }
        return UINT64_MAX;
    }

    std::vector<std::uint64_t> waitEnds_us;

private:
    enum class State { FrameStart, Sleeping, FrameRead, Holding, WaitRead };
    static constexpr std::uint64_t kWork_us = 700;

    void plainRead(std::uint64_t now_us) {
        const auto keys = lockstep.read(now_us);
        EXPECT_TRUE(keys && keys->empty()) << "a read outside frames and waits got keys";
        note(keys ? *keys : std::vector<KeyPress>{});
    }
    void note(const std::vector<KeyPress>& keys) {
        reads.push_back(keysText(keys));
        if (!keys.empty()) {
            keyedReads[reads.size()] = reads.back();
        }
        // The game's course as a number: every key it was handed, in order.
        for (const KeyPress key : keys) {
            picture_ = picture_ * 31 + key.character * 7 + key.scanCode;
        }
        picture_ = picture_ * 3 + 1;
    }

    State state_ = State::FrameStart;
    std::uint64_t wake_us_ = 0;
    std::uint32_t picture_ = 1;
};

struct Delivery {
    std::uint64_t at_us;
    std::uint64_t order;
    int to;
    Message message;
};

// Runs both machines until both are done or the clock passes `until_us`.
class Simulation {
public:
    Simulation(std::uint32_t lead_ms, Network network, std::uint32_t seed = 1)
        : machines{Machine(kHostSeat, lead_ms), Machine(kGuestSeat, lead_ms)},
          lead_ms_(lead_ms),
          network_(network),
          random_(seed) {}

    Machine machines[2];
    // Messages from this machine vanish from this time on (a dead link).
    std::uint64_t silentFrom_us[2] = {UINT64_MAX, UINT64_MAX};
    // A machine that played its frames says goodbye, as a game that ended.
    bool goodbyes = false;
    // The machine on this side begins anew (a reloaded page) at the first
    // moment from reloadAt_us on where it is in a wait, or not, as told; it
    // takes the room's log (every message either side sent) and catches up.
    int reloadSide = 1;
    std::uint64_t reloadAt_us = UINT64_MAX;
    bool reloadInWait = false;
    std::uint32_t reloadBrokenFromFrame = UINT32_MAX;
    bool reloaded = false;

    void run(std::uint64_t until_us = 3600 * 1000 * kMs) {
        std::uint64_t now_us = 0;
        std::uint64_t wake[2] = {0, 0};
        while (now_us <= until_us && !(machines[0].done && machines[1].done)) {
            if (!reloaded && now_us >= reloadAt_us && machines[reloadSide].lockstep.inWait() == reloadInWait) {
                reload(now_us);
                wake[reloadSide] = now_us;
            }
            for (int m = 0; m < 2; ++m) {
                Machine& machine = machines[m];
                while (!machine.presses.empty() && machine.presses.begin()->first <= now_us) {
                    machine.lockstep.press(machine.presses.begin()->second, machine.presses.begin()->first);
                    machine.presses.erase(machine.presses.begin());
                    wake[m] = now_us;
                }
            }
            while (!inFlight_.empty() && inFlight_.front().at_us <= now_us) {
                std::pop_heap(inFlight_.begin(), inFlight_.end(), later);
                Delivery delivery = std::move(inFlight_.back());
                inFlight_.pop_back();
                machines[delivery.to].lockstep.receive(delivery.message, now_us);
                wake[delivery.to] = now_us;
            }
            for (int m = 0; m < 2; ++m) {
                if (wake[m] <= now_us || machines[m].closeAt_us <= now_us) {
                    wake[m] = machines[m].run(now_us);
                }
                send(m, now_us);
                if (goodbyes && machines[m].done && !saidGoodbye_[m] && !machines[m].lockstep.ending()) {
                    saidGoodbye_[m] = true;
                    inFlight_.push_back(Delivery{now_us + network_.oneWay_us, order_++, 1 - m,
                                                 Bye{machines[m].seat, ByeReason::Left, ""}});
                    std::push_heap(inFlight_.begin(), inFlight_.end(), later);
                }
                wake[m] = std::min(wake[m], machines[m].lockstep.wakeAt_us());
            }
            std::uint64_t next = std::min(wake[0], wake[1]);
            for (const Machine& machine : machines) {
                if (!machine.presses.empty()) {
                    next = std::min(next, machine.presses.begin()->first);
                }
                next = std::min(next, machine.closeAt_us);
            }
            if (!inFlight_.empty()) {
                next = std::min(next, inFlight_.front().at_us);
            }
            if (next == UINT64_MAX) {
                break;  // both blocked for good
            }
            now_us = std::max(now_us + 1, next);
        }
    }

private:
    void reload(std::uint64_t now_us) {
        reloaded = true;
        Machine& old = machines[reloadSide];
        const std::uint8_t seat = old.seat;
        const std::uint32_t frames = old.framesToPlay;
        const std::uint32_t key_wait_every = old.keyWaitEvery;
        const std::multimap<std::uint64_t, KeyPress> presses = old.presses;
        std::destroy_at(&old);
        Machine& fresh = *std::construct_at(&old, seat, lead_ms_);
        fresh.framesToPlay = frames;
        fresh.keyWaitEvery = key_wait_every;
        fresh.presses = presses;
        fresh.brokenFromFrame = reloadBrokenFromFrame;
        fresh.lockstep.catchUp();
        for (const Message& message : log_) {
            fresh.lockstep.receive(message, now_us);
        }
    }
    static bool later(const Delivery& a, const Delivery& b) {
        return a.at_us != b.at_us ? a.at_us > b.at_us : a.order > b.order;
    }
    void send(int from, std::uint64_t now_us) {
        for (Message& message : machines[from].lockstep.takeOutgoing(now_us)) {
            if (now_us >= silentFrom_us[from]) {
                continue;
            }
            log_.push_back(message);
            const int copies = network_.duplicates && random_() % 3 == 0 ? 2 : 1;
            for (int copy = 0; copy < copies; ++copy) {
                std::uint64_t at = now_us + network_.oneWay_us +
                                   (network_.jitter_us ? random_() % (network_.jitter_us + 1) : 0) + copy * 7 * kMs;
                if (!network_.reorders) {
                    // In order, as over one TCP connection.
                    at = std::max(at, lastArrival_[from]);
                    lastArrival_[from] = at;
                }
                inFlight_.push_back(Delivery{at, order_++, 1 - from, message});
                std::push_heap(inFlight_.begin(), inFlight_.end(), later);
            }
        }
    }

    std::uint32_t lead_ms_;
    Network network_;
    std::mt19937 random_;
    std::vector<Message> log_;
    std::vector<Delivery> inFlight_;
    std::uint64_t order_ = 0;
    std::uint64_t lastArrival_[2] = {0, 0};
    bool saidGoodbye_[2] = {false, false};
};

// A player's key presses: steering every so often, now and then a pause.
void pressAtRandom(Machine& machine, std::uint32_t seed, std::uint64_t until_us) {
    std::mt19937 random(seed);
    static const std::vector<KeyPress> host_keys{scanKey(kScanUp), scanKey(kScanDown), scanKey(kScanLeft),
                                                 scanKey(kScanRight), characterKey('q')};
    static const std::vector<KeyPress> guest_keys{characterKey('s'), characterKey('x'), characterKey('c'),
                                                  scanKey(kScanLeft), characterKey('z')};
    const std::vector<KeyPress>& keys = machine.seat == kHostSeat ? host_keys : guest_keys;
    for (std::uint64_t t = 0; t < until_us;) {
        t += (20 + random() % 380) * kMs + random() % kMs;
        KeyPress key = keys[random() % keys.size()];
        if (random() % 40 == 0) {
            key = characterKey('p');
        }
        machine.presses.emplace(t, key);
    }
}

struct TableRow {
    std::uint64_t oneWay_ms;
    std::uint64_t jitter_ms;
    bool duplicatesAndReorders;
};

TEST(Lockstep, BothMachinesHandTheirReadsTheSameKeysWhateverTheNetworkDoes) {
    std::vector<TableRow> rows;
    for (const std::uint64_t one_way : {0, 25, 75, 150}) {
        for (const std::uint64_t jitter : {0, 30}) {
            for (const bool messy : {false, true}) {
                rows.push_back({one_way, jitter, messy});
            }
        }
    }
    for (const TableRow& row : rows) {
        SCOPED_TRACE("one way " + std::to_string(row.oneWay_ms) + " ms, jitter " + std::to_string(row.jitter_ms) +
                     " ms" + (row.duplicatesAndReorders ? ", duplicated and reordered" : ""));
        // A lead of the one-way time and a 30 ms margin, as the host sets it.
        const auto lead_ms = static_cast<std::uint32_t>(row.oneWay_ms + 30);
        Simulation sim(lead_ms, Network{row.oneWay_ms * kMs, row.jitter_ms * kMs, row.duplicatesAndReorders,
                                        row.duplicatesAndReorders});
        for (Machine& machine : sim.machines) {
            machine.framesToPlay = 300;
            pressAtRandom(machine, 7 + machine.seat, 120 * 1000 * kMs);
        }
        sim.run();
        const Machine& host = sim.machines[0];
        const Machine& guest = sim.machines[1];
        ASSERT_TRUE(host.done && guest.done);
        EXPECT_FALSE(host.lockstep.ending()) << endingWords(*host.lockstep.ending());
        EXPECT_EQ(host.lockstep.frames(), 300U);
        EXPECT_GT(host.keyedReads.size(), 150U) << "the players' keys reached the game";
        EXPECT_EQ(host.reads, guest.reads);
        EXPECT_EQ(host.keyedReads, guest.keyedReads);
        // Stalls only where the message takes longer than the lead allows: a
        // frame's half goes out once its delay began, about 110 ms before
        // its read, and no earlier than the lead before it.
        const std::uint64_t worst_ms = row.oneWay_ms + row.jitter_ms;
        if (worst_ms + 5 <= std::min<std::uint64_t>(lead_ms, 105)) {
            EXPECT_EQ(host.stalls + guest.stalls, 0);
        } else if (row.oneWay_ms > 110) {
            EXPECT_GT(host.stalls + guest.stalls, 100) << "a message slower than a frame holds most frames";
        }
    }
}

TEST(Lockstep, AKeyActsInTheFrameWhoseCutoffItBeat) {
    // Frame 1's delay starts 0.7 ms in and ends at the second tick; its keys
    // close the lead before that.
    const std::uint64_t read_us = tickStart_us(2);
    const std::uint64_t cutoff_us = (read_us + kMs - 1) / kMs * kMs - 40 * kMs;
    struct Case {
        std::uint64_t press_us;
        std::size_t frame;  // the frame whose read gets it
    };
    for (const Case c :
         {Case{cutoff_us - kMs, 1}, Case{cutoff_us - 1, 1}, Case{cutoff_us, 2}, Case{cutoff_us + kMs, 2}}) {
        for (const std::uint8_t seat : {kHostSeat, kGuestSeat}) {
            Simulation sim(40, Network{10 * kMs, 0, false, false});
            Machine& presser = sim.machines[seat - 1];
            presser.presses.emplace(c.press_us, scanKey(kScanRight));
            for (Machine& machine : sim.machines) {
                machine.framesToPlay = 4;
            }
            sim.run();
            // Each frame makes two reads: the plain one, then the frame's.
            const std::string expected = seat == kHostSeat ? keyName(scanKey(kScanRight)) : "c";
            for (const Machine& machine : sim.machines) {
                EXPECT_EQ(machine.keyedReads, (std::map<std::size_t, std::string>{{2 * c.frame, expected}}))
                    << "pressed " << c.press_us << " us, the cutoff at " << cutoff_us << " us";
            }
        }
    }
}

TEST(Lockstep, EachSeatSteersOnlyItsOwnCraft) {
    struct Case {
        std::uint8_t seat;
        KeyPress key;
        bool inWait;
        std::optional<KeyPress> sent;
    };
    const std::vector<Case> cases{
        {kHostSeat, scanKey(kScanLeft), false, scanKey(kScanLeft)},
        {kHostSeat, characterKey('c'), false, std::nullopt},
        {kHostSeat, characterKey('p'), false, characterKey('p')},
        {kHostSeat, kEscapeKey, false, kEscapeKey},
        {kHostSeat, characterKey('q'), false, std::nullopt},
        {kHostSeat, characterKey('q'), true, characterKey('q')},
        {kHostSeat, scanKey(59), false, std::nullopt},  // F1
        {kGuestSeat, scanKey(kScanUp), false, characterKey('s')},
        {kGuestSeat, scanKey(kScanDown), false, characterKey('x')},
        {kGuestSeat, scanKey(kScanLeft), false, characterKey('y')},
        {kGuestSeat, scanKey(kScanRight), true, characterKey('c')},
        {kGuestSeat, characterKey('z'), false, characterKey('z')},
        {kGuestSeat, characterKey('C'), false, std::nullopt},  // a capital steers nothing
        {kGuestSeat, characterKey('p'), false, characterKey('p')},
        {kGuestSeat, kEscapeKey, false, kEscapeKey},
        {kGuestSeat, characterKey(' '), true, characterKey(' ')},
        {kWatcherSeat, scanKey(kScanUp), false, std::nullopt},
        {kWatcherSeat, characterKey(' '), true, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto sent = seatKey(c.seat, c.key, c.inWait);
        ASSERT_EQ(sent.has_value(), c.sent.has_value()) << int(c.seat) << " " << keyName(c.key);
        if (sent) {
            EXPECT_EQ(keyName(*sent), keyName(*c.sent)) << int(c.seat) << " " << keyName(c.key);
        }
    }
}

TEST(Lockstep, OneFramesKeysInPressOrderTiesToTheHost) {
    const std::vector<TimedKey> host{{scanKey(kScanLeft), 10}, {scanKey(kScanUp), 30}, {characterKey('p'), 30}};
    const std::vector<TimedKey> guest{{characterKey('c'), 5}, {characterKey('s'), 30}, {characterKey('x'), 31}};
    EXPECT_EQ(keysText(mergeKeys(host, guest)), "c scan75 scan72 p s x");
    EXPECT_EQ(keysText(mergeKeys({}, guest)), "c s x");
}

// A game begun anew, with its seat's token, plays the room's log again to
// where it broke off, without the frames' delays, and goes on in step: it
// hands its reads the keys the other game's reads got from the start.
TEST(Lockstep, AGameBegunAnewCatchesUpFromTheLogAndGoesOn) {
    struct Case {
        int side;  // 0 the host, 1 the guest
        std::uint64_t at_ms;
        bool inWait;
    };
    for (const Case c :
         {Case{1, 3000, false}, Case{1, 4000, true}, Case{1, 9500, false}, Case{0, 3000, false}, Case{0, 8000, true}}) {
        SCOPED_TRACE("seat " + std::to_string(c.side + 1) + " begins anew at " + std::to_string(c.at_ms) + " ms" +
                     (c.inWait ? " in a wait" : " in a frame"));
        Simulation sim(60, Network{25 * kMs, 10 * kMs, false, false});
        for (Machine& machine : sim.machines) {
            machine.framesToPlay = 150;
            pressAtRandom(machine, 3 + machine.seat, 40 * 1000 * kMs);
        }
        sim.reloadSide = c.side;
        sim.reloadAt_us = c.at_ms * kMs;
        sim.reloadInWait = c.inWait;
        sim.run();
        ASSERT_TRUE(sim.reloaded);
        const Machine& host = sim.machines[0];
        const Machine& guest = sim.machines[1];
        ASSERT_TRUE(host.done && guest.done);
        for (const Machine& machine : sim.machines) {
            EXPECT_FALSE(machine.lockstep.ending()) << endingWords(*machine.lockstep.ending());
            EXPECT_EQ(machine.lockstep.frames(), 150U);
        }
        EXPECT_GT(host.keyedReads.size(), 60U) << "the players' keys reached the game";
        EXPECT_EQ(host.reads, guest.reads);
        EXPECT_EQ(host.keyedReads, guest.keyedReads);
    }
}

// A game begun anew that does not show again what it showed the first time
// cannot go on from the log: it stops at that frame, and the other with it.
TEST(Lockstep, AGameBegunAnewThatPlaysItsPastOtherwiseStops) {
    Simulation sim(60, Network{25 * kMs, 0, false, false});
    for (Machine& machine : sim.machines) {
        machine.framesToPlay = 100;
        pressAtRandom(machine, machine.seat, 20 * 1000 * kMs);
    }
    sim.reloadAt_us = 5000 * kMs;
    sim.reloadBrokenFromFrame = 12;
    sim.run();
    ASSERT_TRUE(sim.reloaded);
    ASSERT_TRUE(sim.machines[1].lockstep.ending());
    EXPECT_EQ(endingWords(*sim.machines[1].lockstep.ending()), "the two games differ from frame 12");
    ASSERT_TRUE(sim.machines[0].lockstep.ending());
    EXPECT_EQ(sim.machines[0].lockstep.ending()->cause, EndCause::Desync);
}

// Two frames, then a key wait: reads 1 to 4 are the frames', 5 the wait's
// first look, 6 the read after it.
Simulation keyWaitAfterTwoFrames(std::uint64_t one_way_ms = 20) {
    Simulation sim(one_way_ms + 30, Network{one_way_ms * kMs, 0, false, false});
    for (Machine& machine : sim.machines) {
        machine.keyWaitEvery = 2;
        machine.framesToPlay = 3;
    }
    return sim;
}

TEST(LockstepWaits, AKeyWaitGoesOnWhenBothPressedWithTheEarlierKey) {
    struct Case {
        const char* name;
        std::uint64_t host_us;
        std::uint64_t guest_us;
        const char* delivered;
    };
    for (const Case c :
         {Case{"the host first", 300 * kMs, 900 * kMs, "q"}, Case{"the guest first", 900 * kMs, 300 * kMs, "g"},
          Case{"both in one millisecond", 300 * kMs + 900, 300 * kMs + 100, "q"},
          Case{"a key from before the wait", 200 * kMs, 600 * kMs, "q"}}) {
        SCOPED_TRACE(c.name);
        Simulation sim = keyWaitAfterTwoFrames();
        sim.machines[0].presses.emplace(c.host_us, characterKey('q'));
        sim.machines[1].presses.emplace(c.guest_us, characterKey('g'));
        sim.run();
        for (const Machine& machine : sim.machines) {
            EXPECT_EQ(machine.keyedReads, (std::map<std::size_t, std::string>{{6, c.delivered}}));
            ASSERT_EQ(machine.waitEnds_us.size(), 1U);
            // After the later key's lead, 1 ms into a tick, on both machines.
            const std::uint64_t later_us = std::max(c.host_us, c.guest_us) / kMs * kMs + 50 * kMs;
            EXPECT_GE(machine.waitEnds_us[0], later_us);
            EXPECT_LT(machine.waitEnds_us[0], later_us + 56 * kMs);
            EXPECT_EQ(machine.waitEnds_us[0], sim.machines[0].waitEnds_us[0]);
            EXPECT_EQ(machine.reads.size(), 8U);
        }
    }
}

TEST(LockstepWaits, APauseEndsAtEitherPlayersFirstKey) {
    struct Case {
        const char* name;
        std::uint8_t pauser;
        std::uint64_t host_us;
        std::uint64_t guest_us;
        const char* delivered;
    };
    for (const Case c : {Case{"the host's pause ended by the guest", kHostSeat, UINT64_MAX, 400 * kMs, "g"},
                         Case{"a long pause", kHostSeat, UINT64_MAX, 3000 * kMs, "g"},
                         Case{"the host's pause ended by the host", kHostSeat, 400 * kMs, UINT64_MAX, "q"},
                         Case{"the guest's pause ended by the host", kGuestSeat, 400 * kMs, 2000 * kMs, "q"},
                         Case{"both keys in one millisecond", kGuestSeat, 400 * kMs + 500, 400 * kMs, "q"}}) {
        SCOPED_TRACE(c.name);
        Simulation sim(50, Network{20 * kMs, 0, false, false});
        for (Machine& machine : sim.machines) {
            machine.framesToPlay = 3;
        }
        sim.machines[c.pauser - 1].presses.emplace(50 * kMs, characterKey('p'));
        if (c.host_us != UINT64_MAX) {
            sim.machines[0].presses.emplace(c.host_us, characterKey('q'));
        }
        if (c.guest_us != UINT64_MAX) {
            sim.machines[1].presses.emplace(c.guest_us, characterKey('g'));
        }
        sim.run();
        for (const Machine& machine : sim.machines) {
            // Frame 1's read gets "p"; read 3 looks once, read 4 gets the key.
            EXPECT_EQ(machine.keyedReads, (std::map<std::size_t, std::string>{{2, "p"}, {4, c.delivered}}));
            EXPECT_EQ(machine.waitEnds_us, sim.machines[0].waitEnds_us);
            EXPECT_FALSE(machine.lockstep.ending());
            // A pause waits for the players, not for the network.
            EXPECT_LT(machine.longestHeld_us, 100 * kMs);
        }
    }
}

TEST(LockstepWaits, EscapeFromEitherSeatReachesBothGamesAtOneRead) {
    for (const std::uint8_t seat : {kHostSeat, kGuestSeat}) {
        Simulation sim(50, Network{20 * kMs, 0, false, false});
        for (Machine& machine : sim.machines) {
            machine.framesToPlay = 3;
        }
        sim.machines[seat - 1].presses.emplace(150 * kMs, kEscapeKey);
        sim.run();
        for (const Machine& machine : sim.machines) {
            EXPECT_EQ(machine.keyedReads, (std::map<std::size_t, std::string>{{4, "esc"}}));
            EXPECT_EQ(machine.lockstep.lastEscapeSeat(), seat);
        }
    }
    // In a key wait Escape is a key like any other.
    Simulation sim = keyWaitAfterTwoFrames();
    sim.machines[0].presses.emplace(300 * kMs, characterKey('q'));
    sim.machines[1].presses.emplace(250 * kMs, kEscapeKey);
    sim.run();
    EXPECT_EQ(sim.machines[0].keyedReads, (std::map<std::size_t, std::string>{{6, "esc"}}));
    EXPECT_EQ(sim.machines[0].reads, sim.machines[1].reads);
}

TEST(LockstepWaits, AClosedWindowEndsBothGamesAtOneRead) {
    struct Case {
        const char* name;
        std::uint64_t close_us;
        std::size_t reads;  // both games' reads, the last one getting nothing
    };
    for (const Case c : {Case{"in a frame's delay", 150 * kMs, 4}, Case{"in a key wait", 300 * kMs, 6}}) {
        SCOPED_TRACE(c.name);
        Simulation sim = keyWaitAfterTwoFrames();
        sim.machines[0].closeAt_us = c.close_us;
        sim.run();
        const Machine& host = sim.machines[0];
        const Machine& guest = sim.machines[1];
        ASSERT_TRUE(host.lockstep.ending() && guest.lockstep.ending());
        EXPECT_EQ(host.lockstep.ending()->cause, EndCause::Closed);
        EXPECT_EQ(guest.lockstep.ending()->cause, EndCause::OtherClosed);
        EXPECT_EQ(endingWords(*guest.lockstep.ending()), "the other player closed the game");
        EXPECT_EQ(host.reads.size(), c.reads);
        EXPECT_EQ(host.reads, guest.reads);
    }
    // Closed after this side's key in a wait that the other never ends: a
    // second's grace, then this game ends and says so to the other.
    Simulation sim = keyWaitAfterTwoFrames();
    sim.machines[0].presses.emplace(250 * kMs, characterKey('q'));
    sim.machines[0].closeAt_us = 300 * kMs;
    sim.run(60 * 1000 * kMs);
    ASSERT_TRUE(sim.machines[0].lockstep.ending() && sim.machines[1].lockstep.ending());
    EXPECT_EQ(sim.machines[0].lockstep.ending()->cause, EndCause::Closed);
    EXPECT_EQ(sim.machines[1].lockstep.ending()->cause, EndCause::OtherClosed);
    EXPECT_TRUE(sim.machines[0].done && sim.machines[1].done);
}

TEST(LockstepWaits, AGameThatEndedByItselfLeavesTheOtherItsLastKeys) {
    // The host's game ends after frame 10 (its Escape, say) and says goodbye
    // at once; the guest still plays frame 10's keys, then ends.
    Simulation sim(50, Network{20 * kMs, 0, false, false});
    sim.goodbyes = true;
    sim.machines[0].framesToPlay = 10;
    sim.machines[1].framesToPlay = 50;
    sim.machines[0].presses.emplace(1040 * kMs, kEscapeKey);
    // The guest wakes late: the goodbye comes before its read of frame 10.
    sim.machines[1].oversleep_us = 30 * kMs;
    sim.run();
    const Machine& host = sim.machines[0];
    const Machine& guest = sim.machines[1];
    ASSERT_TRUE(guest.lockstep.ending());
    EXPECT_EQ(guest.lockstep.ending()->cause, EndCause::OtherLeft);
    EXPECT_EQ(host.keyedReads, (std::map<std::size_t, std::string>{{20, "esc"}}));
    EXPECT_EQ(guest.keyedReads, host.keyedReads);
    // The guest's last read, frame 11's, got nothing: the game ends there.
    EXPECT_EQ(guest.reads.size(), host.reads.size() + 2);
}

TEST(LockstepWaits, ASilentMachineEndsTheOtherAfterThirtySeconds) {
    Simulation sim(50, Network{20 * kMs, 0, false, false});
    for (Machine& machine : sim.machines) {
        machine.framesToPlay = 1000;
    }
    // The link between them dies a second in.
    sim.silentFrom_us[0] = sim.silentFrom_us[1] = 1000 * kMs;
    sim.run(120 * 1000 * kMs);
    for (const Machine& machine : sim.machines) {
        ASSERT_TRUE(machine.lockstep.ending());
        EXPECT_EQ(machine.lockstep.ending()->cause, EndCause::Silence);
        EXPECT_LT(machine.frameReadTimes_us.back(), 1100 * kMs);
    }
    EXPECT_EQ(endingWords(*sim.machines[0].lockstep.ending()), "nothing came from the other player for 30 s");
}

TEST(LockstepWaits, GamesThatDifferStopBothAtTheFrame) {
    Simulation sim(50, Network{20 * kMs, 0, false, false});
    for (Machine& machine : sim.machines) {
        machine.framesToPlay = 100;
        pressAtRandom(machine, machine.seat, 20 * 1000 * kMs);
    }
    sim.machines[1].brokenFromFrame = 57;
    sim.run();
    for (const Machine& machine : sim.machines) {
        ASSERT_TRUE(machine.lockstep.ending());
        EXPECT_EQ(endingWords(*machine.lockstep.ending()), "the two games differ from frame 57");
    }
    EXPECT_EQ(sim.machines[0].reads, sim.machines[1].reads);
}

// The other game answered a pause where this one waits for a key: the
// games differ, and this one must not wait for a key half that never comes.
TEST(LockstepWaits, AKeyWaitAnsweredAsAPauseStopsTheGame) {
    Lockstep host(kHostSeat, 50);
    host.waiting(WaitKind::KeyWait, 0);
    host.press(scanKey(kScanUp), 10 * kMs);
    host.receive(Wait{kGuestSeat, 1, false, std::nullopt, 20}, 20 * kMs);
    EXPECT_FALSE(host.holdsWait(30 * kMs));
    ASSERT_TRUE(host.ending());
    EXPECT_EQ(host.ending()->cause, EndCause::Desync);
}

}  // namespace
}  // namespace quendrafel::net
