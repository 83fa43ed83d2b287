// The game in a web page: the picture on the page's canvas, keys from the
// page's key-down and key-up path and its gamepads, the time from performance.now(), and waits that give
// the browser back its thread (Asyncify) until the deadline or the next key.
// Emscripten stays out of this header; the page's side is web/page.js.
#pragma once

#include <cstdint>

#include "hosts/key_repeat.hpp"
#include "hosts/pad_map.hpp"
#include "hosts/settings.hpp"
#include "services/host.hpp"

namespace quendrafel {

class WebHost final : public Host {
public:
    explicit WebHost(const Settings& settings = {});
    // The page's settings changed while this game plays: the moved keys
    // count from the next key on.
    void useSettings(const Settings& settings) { settings_ = settings; }

    void present(const Picture& picture) override;
    void collectKeys(KeySink& sink) override;
    std::uint64_t now_us() override;
    void sleepUntil(std::uint64_t deadline_us) override;
    void waitForInput(std::uint64_t deadline_us) override;
    // True once the page started another game in place of this one.
    bool quitRequested() override;
    void closeDisplay() override;

private:
    // The host's clock for a time the page took from performance.now().
    std::uint64_t pageTime_us(double time_ms) const;

    double start_ms_ = 0;
    Pads pads_;
    // The held key repeats as a PC's did; the browser's own repeats never
    // reach the host.
    KeyRepeater repeater_;
    Settings settings_;
};

}  // namespace quendrafel
