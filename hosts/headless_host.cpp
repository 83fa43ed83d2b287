/*
 * Virtual time moves only in advanceTo, which sleepUntil and waitForInput both go through, so no
 * wait costs real time. Scripted keys leave their two queues only in collectKeys; waitForInput
 * just moves the clock to where the next one falls due. A wait that nothing can end, or a clock
 * past its limit, throws HeadlessStall.
 */
#include "hosts/headless_host.hpp"

#include <algorithm>
#include <cstring>

#include "services/ticks.hpp"

namespace quendrafel {

void HeadlessHost::present(const Picture& picture) {
    ++presents_;
    if (keepPictures_) {
        std::memcpy(lastPicture_.data(), picture.rows, lastPicture_.size());
    }
    if (onPresent) {
        onPresent();
    }
}

void HeadlessHost::closeWindowAtTick(std::uint64_t tick) {
    closeTick_ = tick;
    // A tick that the clock never reaches closes nothing.
    closeTime_us_ = tick > tickAt(UINT64_MAX) ? UINT64_MAX : tickStart_us(tick);
}

void HeadlessHost::collectKeys(KeySink& sink) {
    ++reads_;
    if (onKeyRead) {
        onKeyRead();
    }
    // Keys due by tick go before keys due by read, and keys with the same number keep the order
    // they were scripted in.
    if (!byTick_.empty()) {
        const std::uint64_t tick = tickAt(now_us_);
        while (!byTick_.empty() && byTick_.begin()->first <= tick) {
            sink.acceptKey(byTick_.begin()->second);
            byTick_.erase(byTick_.begin());
        }
    }
    while (!byRead_.empty() && byRead_.begin()->first <= reads_) {
        sink.acceptKey(byRead_.begin()->second);
        byRead_.erase(byRead_.begin());
    }
}

void HeadlessHost::advanceTo(std::uint64_t time_us) {
    // A deadline already past leaves the clock where it is; it never runs backwards.
    now_us_ = std::max(now_us_, time_us);
    if (now_us_ > timeLimit_us_) {
        throw HeadlessStall("the game ran past the headless time limit without ending");
    }
}

void HeadlessHost::sleepUntil(std::uint64_t deadline_us) { advanceTo(deadline_us); }

void HeadlessHost::waitForInput(std::uint64_t deadline_us) {
    if (!byRead_.empty()) {
        return;  // the next read delivers it
    }
    // With no key and no closing tick left, even a finite deadline does not help: the run stops
    // here.
    if (byTick_.empty()) {
        if (closeTick_ != UINT64_MAX) {
            advanceTo(std::min(deadline_us, closeTime_us_));
            return;
        }
        throw HeadlessStall("the game waits for a key, but the script has no key left");
    }
    advanceTo(std::min(deadline_us, tickStart_us(byTick_.begin()->first)));
}

// The same as tickAt(now_us_) >= closeTick_, without a division each time.
bool HeadlessHost::quitRequested() { return now_us_ >= closeTime_us_; }

}  // namespace quendrafel
