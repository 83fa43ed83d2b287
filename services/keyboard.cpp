#include "services/keyboard.hpp"

#include <array>

#include "services/current_host.hpp"
#include "services/numbers.hpp"
#include "services/program_end.hpp"

namespace quendrafel {

namespace {

// A ring buffer, so taking and adding keys never allocates.
class KeyQueue final : public KeySink {
public:
    void acceptKey(KeyPress key) override {
        if (count_ == kKeyQueueCapacity) {
            return;
        }
        keys_[static_cast<std::size_t>((first_ + count_) % kKeyQueueCapacity)] = key;
        ++count_;
    }
    bool empty() const { return count_ == 0; }
    KeyPress take() {
        const KeyPress key = keys_[static_cast<std::size_t>(first_)];
        first_ = (first_ + 1) % kKeyQueueCapacity;
        --count_;
        return key;
    }
    void clear() { first_ = count_ = 0; }

private:
    std::array<KeyPress, kKeyQueueCapacity> keys_{};
    int first_ = 0;
    int count_ = 0;
};

KeyQueue queue;

// How long keyWaiting gives the host to deliver input before it says no. The
// wait ends the moment a key arrives, so the pause still ends at once; the
// length only sets how often an idle pause wakes up (a 1 ms grace cost over
// 3 % of a core, this well under 1 %).
constexpr std::uint64_t kKeyWaitingGrace_us = 50000;

}  // namespace

KeySink& keyQueue() { return queue; }

void clearKeyQueue() { queue.clear(); }

std::string keyText(KeyPress key) {
    if (key.character != 0) {
        return std::string(1, static_cast<char>(key.character));
    }
    return std::string{'\0', static_cast<char>(key.scanCode)};
}

std::string pollKey() {
    collectHostInput();
    return queue.empty() ? std::string{} : keyText(queue.take());
}

bool keyWaiting() {
    collectHostInput();
    if (queue.empty()) {
        showScreen();
        host().waitForInput(host().now_us() + kKeyWaitingGrace_us);
        collectHostInput();
    }
    return !queue.empty();
}

std::string waitKeys(float count, std::source_location where) {
    const int wanted = roundToInteger(count);
    if (wanted < 0) {
        fatalError(kIllegalFunctionCall, where);
    }
    std::string keys;
    while (static_cast<int>(keys.size()) < wanted) {
        collectHostInput();
        if (queue.empty()) {
            showScreen();
            host().waitForInput(UINT64_MAX);
            continue;
        }
        keys += static_cast<char>(queue.take().character);
    }
    return keys;
}

}  // namespace quendrafel
