// The headless host, watched: frameShown at every frame's delay (both craft
// drawn) and keyStep at the first key read after it (the keyboard step: both
// craft erased, no cell effect of the frame yet). A key wait with no key left
// gets the space bar, as a player presses it when nothing else is coming.
#pragma once

#include <cstdint>

#include "hosts/headless_host.hpp"
#include "services/host.hpp"

namespace quendrafel {

class WatchedHost : public Host {
public:
    explicit WatchedHost(HeadlessHost& inner) : inner_(inner) {}

    void present(const Picture& picture) override { inner_.present(picture); }

    void collectKeys(KeySink& sink) override {
        if (inDelay_) {
            inDelay_ = false;
            keyStep();
        }
        inner_.collectKeys(sink);
    }

    std::uint64_t now_us() override { return inner_.now_us(); }

    void sleepUntil(std::uint64_t deadline_us) override {
        if (!inDelay_) {
            inDelay_ = true;
            frameShown();
        }
        inner_.sleepUntil(deadline_us);
    }

    void waitForInput(std::uint64_t deadline_us) override {
        if (!inner_.keysLeft()) {
            inner_.pressAtRead(inner_.keyReads() + 1, characterKey(' '));
        }
        inner_.waitForInput(deadline_us);
    }

    bool quitRequested() override { return inner_.quitRequested(); }
    void closeDisplay() override { inner_.closeDisplay(); }

protected:
    virtual void frameShown() = 0;
    virtual void keyStep() {}

    HeadlessHost& inner() const { return inner_; }

private:
    HeadlessHost& inner_;
    bool inDelay_ = false;
};

}  // namespace quendrafel
