// A host without a display for tests and benchmarks: a virtual clock that
// jumps through every wait at once, keys from a script, and the last picture
// kept for inspection.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>

#include "services/host.hpp"

namespace quendrafel {

// A wait that the script can never end: the run fails instead of hanging.
struct HeadlessStall : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class HeadlessHost final : public Host {
public:
    // The key arrives once the clock has reached `tick`.
    void pressAtTick(std::uint64_t tick, KeyPress key) { byTick_.emplace(tick, key); }
    // The key arrives at the game's `read`-th key read, counting from 1.
    void pressAtRead(std::uint64_t read, KeyPress key) { byRead_.emplace(read, key); }
    // Ends the run as a closed window does, once the clock reaches `tick`.
    void closeWindowAtTick(std::uint64_t tick);
    // The longest virtual run before it counts as hung.
    void setTimeLimit_us(std::uint64_t limit_us) { timeLimit_us_ = limit_us; }
    // Keep a copy of every picture shown (off by default: it costs a copy).
    void keepPictures(bool keep) { keepPictures_ = keep; }

    // Called at every picture shown (the game is about to wait) and at every
    // key read, with the game's state as it is at that moment.
    std::function<void()> onPresent;
    std::function<void()> onKeyRead;

    std::uint64_t keyReads() const { return reads_; }
    std::uint64_t presents() const { return presents_; }
    bool displayClosed() const { return displayClosed_; }
    bool keysLeft() const { return !byTick_.empty() || !byRead_.empty(); }
    const std::array<std::uint8_t, kScreenBytes>& lastPicture() const { return lastPicture_; }

    void present(const Picture& picture) override;
    void collectKeys(KeySink& sink) override;
    std::uint64_t now_us() override { return now_us_; }
    void sleepUntil(std::uint64_t deadline_us) override;
    void waitForInput(std::uint64_t deadline_us) override;
    bool quitRequested() override;
    void closeDisplay() override { displayClosed_ = true; }

private:
    void advanceTo(std::uint64_t time_us);

    std::multimap<std::uint64_t, KeyPress> byTick_;
    std::multimap<std::uint64_t, KeyPress> byRead_;
    std::uint64_t closeTick_ = UINT64_MAX;
    std::uint64_t closeTime_us_ = UINT64_MAX;  // the first microsecond of closeTick_
    std::uint64_t timeLimit_us_ = 4ULL * 3600 * 1000000;
    std::uint64_t now_us_ = 0;
    std::uint64_t reads_ = 0;
    std::uint64_t presents_ = 0;
    bool keepPictures_ = false;
    bool displayClosed_ = false;
    std::array<std::uint8_t, kScreenBytes> lastPicture_{};
};

}  // namespace quendrafel
