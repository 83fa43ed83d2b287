// Online play's figures without a network: the real lockstep on two
// simulated machines whose games read a frame's keys every two clock ticks,
// over a link of a given round trip with 10 % jitter. For each seat: how much
// later than the same machine's next frame read a key is handed to the game
// (the delay online play adds to local play), median and 95th percentile,
// and the frames held for the network per minute.
//
//   online_latency [SECONDS]      prints one line per round trip
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "net/lockstep.hpp"
#include "net/session.hpp"
#include "services/ticks.hpp"

namespace {

using namespace quendrafel;
using namespace quendrafel::net;

// Simulates two machines on a virtual clock that moves in steps of 100 microseconds, and measures
// how long the lockstep holds keys back. measure draws all key presses first. At each step it then
// delivers the messages that have arrived, hands due presses to each side's Lockstep, lets the
// side sleep or read its frame, and puts outgoing messages in flight to the other side. The times
// gathered in each Side become the printed medians and percentiles.
constexpr std::uint64_t kMs = 1000;

struct Side {
    Side(std::uint8_t seat, std::uint32_t lead_ms) : seat(seat), lockstep(seat, lead_ms) {}
    std::uint8_t seat;
    Lockstep lockstep;
    std::multimap<std::uint64_t, KeyPress> presses;
    // Keeps the press times for the final figures, since presses is emptied as keys are handed
    // over.
    std::vector<std::uint64_t> pressTimes_us;
    std::vector<std::uint64_t> readTimes_us;       // every frame read
    std::vector<std::uint64_t> deliveredAt_us[3];  // by the seat that pressed
    // The time the next read is due; it has meaning only while sleeping is true.
    std::uint64_t wake_us = 0;
    bool sleeping = false;
    int held = 0;
};

// The field to is an index into sides, not a seat number.
struct Flight {
    std::uint64_t at_us;
    int to;
    Message message;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void measure(std::uint64_t round_trip_ms, std::uint64_t seconds) {
    const std::uint64_t one_way_us = round_trip_ms * kMs / 2;
    // The lead covers the slowest one-way trip. For a 100 ms round trip that is 50 ms plus 5 ms of
    // jitter, plus 1 for the rounding down, so 56 ms plus the margin, then clamped to the clock's
    // limits.
    const auto lead_ms = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>((one_way_us + one_way_us / 10) / kMs + 1 + SharedClock::kJitterMargin_ms,
                                  SharedClock::kLeastLead_ms, SharedClock::kMostLead_ms));
    std::vector<Side> sides;
    sides.emplace_back(kHostSeat, lead_ms);
    sides.emplace_back(kGuestSeat, lead_ms);
    // The seed depends only on the round trip, so a repeated run draws the same presses and
    // jitter.
    std::mt19937 random(static_cast<std::uint32_t>(round_trip_ms + 1));
    const std::uint64_t end_us = seconds * 1000 * kMs;
    for (Side& side : sides) {
        for (std::uint64_t t = 500 * kMs; t < end_us - 2000 * kMs;) {
            // Gaps run from 150 ms to just under 650 ms.
            t += (150 + random() % 500) * kMs + random() % kMs;
            // The seats press different kinds of key so that a delivered key shows who pressed it:
            // below, character 0 counts as the host's.
            side.presses.emplace(t, side.seat == kHostSeat ? scanKey(kScanRight) : characterKey('c'));
            side.pressTimes_us.push_back(t);
        }
    }
    std::vector<Flight> flights;
    std::uint64_t last_arrival[2] = {0, 0};
    for (std::uint64_t now = 0; now < end_us; now += 100) {
        // After an erase the next flight moves into slot f, so f advances only when nothing was
        // removed.
        for (std::size_t f = 0; f < flights.size();) {
            if (flights[f].at_us <= now) {
                sides[static_cast<std::size_t>(flights[f].to)].lockstep.receive(flights[f].message, now);
                flights.erase(flights.begin() + static_cast<std::ptrdiff_t>(f));
            } else {
                ++f;
            }
        }
        for (int s = 0; s < 2; ++s) {
            Side& side = sides[static_cast<std::size_t>(s)];
            while (!side.presses.empty() && side.presses.begin()->first <= now) {
                side.lockstep.press(side.presses.begin()->second, now);
                side.presses.erase(side.presses.begin());
            }
            if (!side.sleeping) {
                side.wake_us = tickStart_us(tickAt(now + 500) + 2);
                side.lockstep.sleeping(side.wake_us, 0, now);
                side.sleeping = true;
            } else if (now >= side.wake_us) {
                // While read gives no keys the side stays asleep with wake_us unchanged and tries
                // again at the next step.
                if (const auto keys = side.lockstep.read(now)) {
                    // With a wake at 110,000 us, a read at 111,100 is still on time and one at
                    // 111,200 counts as held.
                    if (now > side.wake_us + 1100) {
                        ++side.held;
                    }
                    side.readTimes_us.push_back(now);
                    for (const KeyPress key : *keys) {
                        side.deliveredAt_us[key.character == 0 ? kHostSeat : kGuestSeat].push_back(now);
                    }
                    side.sleeping = false;
                }
            }
            for (Message& message : side.lockstep.takeOutgoing(now)) {
                const std::uint64_t jitter = one_way_us / 10 == 0 ? 0 : random() % (one_way_us / 10 + 1);
                // A message never overtakes an earlier one from the same side, even when it drew
                // less jitter.
                const std::uint64_t at = std::max(now + one_way_us + jitter, last_arrival[s]);
                last_arrival[s] = at;
                flights.push_back(Flight{at, 1 - s, std::move(message)});
            }
        }
    }
    std::printf("round trip %3llu ms (lead %3u ms):", static_cast<unsigned long long>(round_trip_ms), lead_ms);
    for (const Side& presser : sides) {
        const Side& same = presser;  // the key's own machine
        std::vector<double> added_ms;
        const std::vector<std::uint64_t>& delivered = same.deliveredAt_us[presser.seat];
        // Pairs the k-th delivery with the k-th press, which relies on a seat's keys coming out
        // complete and in order.
        for (std::size_t k = 0; k < delivered.size() && k < presser.pressTimes_us.size(); ++k) {
            const std::uint64_t pressed = presser.pressTimes_us[k];
            // Local play would hand the key over at the first read at or after the press. Pressed
            // at 120 ms, with reads at 165 and 275 ms and delivery at 275, it adds 110 ms.
            const auto next_read = std::lower_bound(same.readTimes_us.begin(), same.readTimes_us.end(), pressed);
            if (next_read != same.readTimes_us.end()) {
                added_ms.push_back(static_cast<double>(delivered[k] - *next_read) / 1000.0);
            }
        }
        const double minutes = static_cast<double>(seconds) / 60.0;
        std::printf("  seat %d: +%.0f ms median, +%.0f ms p95, %.0f frames held a minute;",
                    static_cast<int>(presser.seat), percentile(added_ms, 0.5), percentile(added_ms, 0.95),
                    static_cast<double>(presser.held) / minutes);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t seconds = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 120;
    for (const std::uint64_t round_trip_ms : {0, 50, 100, 150, 250}) {
        measure(round_trip_ms, seconds);
    }
    return 0;
}
