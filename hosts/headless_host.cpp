#include "hosts/headless_host.hpp"

#include <algorithm>
#include <cstring>

#include "services/ticks.hpp"

namespace quendrafel {

void HeadlessHost::typeAtTick(std::uint64_t tick, const std::string& text) {
    for (const char c : text) {
        pressAtTick(tick, characterKey(c));
    }
}

void HeadlessHost::present(const Picture& picture) {
    ++presents_;
    if (keep_pictures_) {
        std::memcpy(last_picture_.data(), picture.rows, last_picture_.size());
    }
    if (on_present) {
        on_present();
    }
}

void HeadlessHost::collectKeys(KeySink& sink) {
    ++reads_;
    if (on_key_read) {
        on_key_read();
    }
    const std::uint64_t tick = tickAt(now_us_);
    while (!by_tick_.empty() && by_tick_.begin()->first <= tick) {
        sink.acceptKey(by_tick_.begin()->second);
        by_tick_.erase(by_tick_.begin());
    }
    while (!by_read_.empty() && by_read_.begin()->first <= reads_) {
        sink.acceptKey(by_read_.begin()->second);
        by_read_.erase(by_read_.begin());
    }
}

void HeadlessHost::advanceTo(std::uint64_t time_us) {
    now_us_ = std::max(now_us_, time_us);
    if (now_us_ > time_limit_us_) {
        throw HeadlessStall("the game ran past the headless time limit without ending");
    }
}

void HeadlessHost::sleepUntil(std::uint64_t deadline_us) { advanceTo(deadline_us); }

void HeadlessHost::waitForInput(std::uint64_t deadline_us) {
    if (!by_read_.empty()) {
        return;  // the next read delivers it
    }
    if (by_tick_.empty()) {
        if (close_tick_ != UINT64_MAX) {
            advanceTo(std::min(deadline_us, tickStart_us(close_tick_)));
            return;
        }
        throw HeadlessStall("the game waits for a key, but the script has no key left");
    }
    advanceTo(std::min(deadline_us, tickStart_us(by_tick_.begin()->first)));
}

bool HeadlessHost::quitRequested() { return tickAt(now_us_) >= close_tick_; }

}  // namespace quendrafel
