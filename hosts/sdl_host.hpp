// The game's window: the 640 x 480 picture scaled by whole factors, keys from
// SDL's keyboard events, and waits that sleep in SDL's event queue. SDL itself
// stays out of this header so that main does not see it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "services/host.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace quendrafel {

class SdlHost final : public Host {
public:
    // Opens the window; throws std::runtime_error with SDL's message when SDL
    // or the window cannot start.
    SdlHost();
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // The whole factor the window opened with.
    int startScale() const { return startScale_; }

    void present(const Picture& picture) override;
    void collectKeys(KeySink& sink) override;
    std::uint64_t now_us() override;
    void sleepUntil(std::uint64_t deadline_us) override;
    void waitForInput(std::uint64_t deadline_us) override;
    bool quitRequested() override { return quitRequested_; }
    void closeDisplay() override;

private:
    void handleEvent(const SDL_Event& event);
    void pollEvents();
    // Waits for one event until deadline_us at the latest and handles it and
    // any that came with it.
    void waitForEvent(std::uint64_t deadline_us);
    // Handles the events that have come, then sleeps a while (until
    // deadline_us at the latest).
    void napForEvents(std::uint64_t deadline_us);
    void queueKey(KeyPress key);
    void redrawIfNeeded();
    void redraw();
    void toggleFullscreen();
    // Saves the picture as a PNG at the window's scale (F12).
    void saveScreenshot();
    void release();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // The picture as the texture holds it, one 32-bit pixel per pixel.
    std::vector<std::uint32_t> pixels_;
    std::deque<KeyPress> pendingKeys_;
    std::uint64_t counterStart_ = 0;
    std::uint64_t counter_hz_ = 1;
    int startScale_ = 1;
    bool quitRequested_ = false;
    // Set by window events that lose what the window showed.
    bool redrawNeeded_ = false;
};

}  // namespace quendrafel
