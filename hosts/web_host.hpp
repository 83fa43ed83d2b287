// The game in a web page: the picture on the page's canvas, keys from the
// page's keydown events and its gamepads, the time from performance.now(), and waits that give
// the browser back its thread (Asyncify) until the deadline or the next key.
// Emscripten stays out of this header; the page's side is web/page.js.
#pragma once

#include <cstdint>

#include "hosts/pad_map.hpp"
#include "services/host.hpp"

namespace quendrafel {

class WebHost final : public Host {
public:
    WebHost();

    void present(const Picture& picture) override;
    void collectKeys(KeySink& sink) override;
    std::uint64_t now_us() override;
    void sleepUntil(std::uint64_t deadline_us) override;
    void waitForInput(std::uint64_t deadline_us) override;
    // True once the page started another game in place of this one.
    bool quitRequested() override;
    void closeDisplay() override;

private:
    double start_ms_ = 0;
    Pads pads_;
};

}  // namespace quendrafel
