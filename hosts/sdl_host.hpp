// The game's window: the 640 x 480 picture scaled as the settings say (whole
// factors, or the largest 4:3 size through a whole factor and a smooth step;
// hosts/picture_fit.hpp), keys from SDL's keyboard events (the players' moved
// keys translated through the settings' layout), and waits that sleep in SDL's
// event queue. SDL itself stays out of this header so that main does not see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/key_repeat.hpp"
#include "hosts/pad_map.hpp"
#include "hosts/settings.hpp"
#include "services/host.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_Keysym;

namespace quendrafel {

class SdlHost final : public Host {
public:
    // Opens the window, filling the screen when the settings say so; throws
    // std::runtime_error with SDL's message when SDL or the window cannot start.
    explicit SdlHost(const Settings& settings = {});
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // The whole factor the window opened with.
    int startScale() const { return startScale_; }
    // Whether a present draws only the changed rows (see keepsPicture_).
    bool drawsChangedRowsOnly() const { return keepsPicture_; }
    // Words after the game's name in the window's title until changed again
    // ("" for the name alone): online play's code, link and waits.
    void setTitleWords(const std::string& words);

    void present(const Picture& picture) override;
    void collectKeys(KeySink& sink) override;
    std::uint64_t now_us() override;
    void sleepUntil(std::uint64_t deadline_us) override;
    void waitForInput(std::uint64_t deadline_us) override;
    bool quitRequested() override { return quitRequested_; }
    void closeDisplay() override;

private:
    void handleEvent(const SDL_Event& event);
    // The window's own keys, before the game sees any key; true when the key
    // was one.
    bool handleWindowKey(const SDL_Keysym& keysym);
    void handleKeyDown(const SDL_Keysym& keysym, bool repeat, std::uint64_t at_us);
    void handleText(const char* utf8);
    // The time on now_us()'s clock of an event that SDL stamped at timestamp_ms.
    std::uint64_t eventTime_us(std::uint32_t timestamp_ms);
    // Queues the held key's repeats due by until_us.
    void queueRepeats(std::uint64_t until_us);
    // The earliest of deadline_us, the held key's next repeat and the end of
    // a notice in the title.
    std::uint64_t untilNextRepeat(std::uint64_t deadline_us) const;
    void pollEvents();
    // Waits for one event until deadline_us at the latest and handles it and
    // any that came with it.
    void waitForEvent(std::uint64_t deadline_us);
    // Handles the events that have come, then sleeps a while (until
    // deadline_us at the latest).
    void napForEvents(std::uint64_t deadline_us);
    // False when the key was dropped (too many unread).
    bool queueKey(KeyPress key);
    // Pads: SDL's game controllers, and joysticks that SDL has no mapping
    // for, each a keyboard for its player (hosts/pad_map.hpp).
    struct OpenPad;
    struct OpenPads;
    void handlePadEvent(const SDL_Event& event);
    void openPad(int device_index);
    void closePadById(int id);
    static void closePad(const OpenPad& pad);
    OpenPad* padOf(int id);
    void queuePadKey(std::optional<KeyPress> key);
    // False (and the window resized back) when it is larger than the largest.
    bool windowFits();
    void redrawIfNeeded();
    void redraw();
    // The fit scaling's picture: the whole scale above its size into
    // scaled_, then smoothly down to its place.
    void drawFitted();
    void toggleFullscreen();
    // Saves the picture as a PNG at the window's scale (F12).
    void saveScreenshot();
    // Shows `text` as the window's title for a few seconds.
    void showInTitle(const std::string& text);
    void restoreTitleWhenDue();
    void release();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // The picture at the whole scale above the window's fitted size (fit
    // scaling only), and that scale.
    SDL_Texture* scaled_ = nullptr;
    int scaledScale_ = 0;
    Settings settings_;
    // The picture as the texture holds it, one 32-bit pixel per pixel.
    std::vector<std::uint32_t> pixels_;
    // The one-bit picture that pixels_ shows, so that a present converts,
    // uploads and draws only the bytes that differ from it.
    std::vector<std::uint8_t> shownBits_;
    std::deque<KeyPress> pendingKeys_;
    Pads pads_;
    std::unique_ptr<OpenPads> openPads_;
    // The last key-down, while Ctrl or Alt was held: SDL's text that follows
    // it counts only when AltGr was held and typed a character of its own. queuedCount is the number
    // of pending keys once its PC code was queued (0: none queued).
    struct ModifiedKeyDown {
        bool active = false;
        std::int32_t key = 0;
        bool altGr = false;
        std::size_t queuedCount = 0;
    };
    ModifiedKeyDown modifiedKeyDown_;
    // The held key repeats as a PC's did; SDL's own repeats are dropped.
    KeyRepeater repeater_;
    // What SDL's next text belongs to: the last key-down's press (whose
    // characters then repeat), one of the desktop's repeats (dropped), or
    // neither.
    // Translated: the key-down was a player's moved key, whose text is not the game's.
    enum class TextOf : std::uint8_t { Nothing, Press, Repeat, Translated };
    TextOf textOf_ = TextOf::Nothing;
    std::uint64_t counterStart_ = 0;
    std::uint64_t counter_hz_ = 1;
    int startScale_ = 1;
    // The largest window drawn: all the screens together, within SDL's limits.
    int largestWidth_ = kScreenWidth;
    int largestHeight_ = kScreenHeight;
    bool quitRequested_ = false;
    // True when the renderer keeps the window's picture from one present to
    // the next, so that drawing the changed rows over it is enough.
    bool keepsPicture_ = false;
    // Set by window events that lose what the window showed.
    bool redrawNeeded_ = false;
    // When the title goes back to the game's name after a notice (0: none shown).
    std::uint64_t titleBackAt_us_ = 0;
    std::string titleWords_;
};

}  // namespace quendrafel
