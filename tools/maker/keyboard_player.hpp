// A player at the keyboard of a game played without a window, as fast as the
// machine goes: Return at every screen that waits for a key, each frame's
// keys during the frame's delay, and a key once a pause has waited long
// enough. A clock of its own jumps through every wait.
#pragma once

#include <cstdint>
#include <vector>

#include "services/host.hpp"

namespace quendrafel::maker {

class KeyboardPlayer : public Host {
public:
    // `pause_waits`: how many of a pause's waits pass before a key ends it.
    explicit KeyboardPlayer(int pause_waits = 0) : pauseWaits_(pause_waits) {}

    void present(const Picture& /*picture*/) override {}
    void collectKeys(KeySink& sink) override;
    std::uint64_t now_us() override { return clock_us_; }
    void sleepUntil(std::uint64_t deadline_us) override;
    void waitForInput(std::uint64_t deadline_us) override;
    bool quitRequested() override { return false; }
    void closeDisplay() override {}

protected:
    // The keys pressed during frame `frame` (counted from 1 in each level)
    // of level `level`, in the order they arrive.
    virtual std::vector<KeyPress> frameKeys(int level, int frame) = 0;

private:
    int pauseWaits_;
    int pauseWaitsPassed_ = 0;
    std::uint64_t clock_us_ = 0;
    bool keyWanted_ = false;
    bool sleptSinceRead_ = false;
    int level_ = 0;
    int frame_ = 0;
};

}  // namespace quendrafel::maker
