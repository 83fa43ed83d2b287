// A test option: every frame the server sends waits a seeded, random time
// first (a delay and up to `jitter_ms` more), as a slow network would hold it.
// A connection's frames keep their order, as TCP keeps it.
#pragma once

#include <cstdint>
#include <random>

namespace quendrafel::server {

class Impairment {
public:
    struct Settings {
        std::int64_t delay_ms = 0;
        std::int64_t jitter_ms = 0;
        std::uint64_t seed = 1;
    };

    explicit Impairment(Settings settings) : settings_(settings), random_(settings.seed) {}

    bool active() const { return settings_.delay_ms > 0 || settings_.jitter_ms > 0; }

    // When a frame queued at `now_ms` goes out, after the one before it at `previous_ms`.
    std::int64_t due_ms(std::int64_t now_ms, std::int64_t previous_ms) {
        std::int64_t jitter_ms = 0;
        if (settings_.jitter_ms > 0) {
            jitter_ms = std::uniform_int_distribution<std::int64_t>(0, settings_.jitter_ms)(random_);
        }
        const std::int64_t due_ms = now_ms + settings_.delay_ms + jitter_ms;
        return due_ms > previous_ms ? due_ms : previous_ms;
    }

private:
    Settings settings_;
    std::mt19937_64 random_;
};

}  // namespace quendrafel::server
