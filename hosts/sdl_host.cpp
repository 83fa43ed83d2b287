#include "hosts/sdl_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <utility>

#include "hosts/key_table.hpp"
#include "hosts/picture_fit.hpp"
#include "hosts/screenshot.hpp"
#include "hosts/sdl_pads.hpp"
#include "quendrafel_window_icon.hpp"

namespace quendrafel {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000U;
constexpr std::uint32_t kWhite = 0xFFFFFFFFU;
constexpr int kPixelPitchBytes = kScreenWidth * static_cast<int>(sizeof(std::uint32_t));

// Keys beyond this many unread ones are dropped; the game's own queue is far
// smaller, so only a game that stopped reading keys ever gets here.
constexpr std::size_t kPendingKeyLimit = 256;

constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;
constexpr std::uint64_t kMicrosecondsPerMillisecond = 1000;
// A delay sleeps through in naps of at most this long, so that a closed
// window ends even a long one soon; keys wait in X's queue meanwhile.
constexpr std::uint64_t kLongestDelayNap_us = 100000;
// How often a wait looks at the pads and the keyboard while a pad is plugged in.
constexpr std::uint64_t kPadLookInterval_us = 8000;
// The window's title, and how long a notice stays in its place.
constexpr const char* kWindowTitle = "Quendrafel";
constexpr std::uint64_t kTitleNotice_us = 4000000;
// How long the window lingers, hidden, before it is destroyed; see closeDisplay.
constexpr std::uint32_t kCloseLinger_ms = 50;

[[noreturn]] void failWithSdlError(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// The largest whole factor at which the picture fits the desktop's usable
// area (without panels and docks), at least 1.
int fittingScale() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        return 1;
    }
    return std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
}

// The largest window worth drawing: what all the screens together hold, and
// never so large that SDL's window surface (4 bytes a pixel, its size an
// int) would overflow; another program may resize the window to anything.
constexpr int kLargestWindowSide = 16384;

SDL_Rect largestWindow() {
    SDL_Rect all{0, 0, kScreenWidth, kScreenHeight};
    for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(display, &bounds) == 0) {
            SDL_UnionRect(&all, &bounds, &all);
        }
    }
    return {0, 0, std::clamp(all.w, kScreenWidth, kLargestWindowSide),
            std::clamp(all.h, kScreenHeight, kLargestWindowSide)};
}

// The desktop icon's drawing, white on black, for the window's title bar and
// the task bar.
void setWindowIcon(SDL_Window* window) {
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormat(0, kWindowIconSide, kWindowIconSide, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) {
        return;  // the window simply keeps the desktop's default icon
    }
    for (int y = 0; y < kWindowIconSide; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < kWindowIconSide; ++x) {
            row[x] = kWindowIcon[static_cast<std::size_t>(y * kWindowIconSide + x)] != 0 ? kWhite : kBlack;
        }
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

bool videoDriverChosen() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    return chosen != nullptr && *chosen != '\0';
}

// Which display the environment names, and what SDL made of it: a display
// that is set but cannot be reached (a lost X server) is not a missing one.
[[noreturn]] void failWithoutDisplay(const std::string& sdl_says) {
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            named += (named.empty() ? "" : " and ") + std::string(variable) + "=" + value;
        }
    }
    const std::string where = named.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                                            : named + " is set, but SDL reached no display there";
    throw std::runtime_error("no display: the game needs a desktop to open its window in (" + where +
                             "; SDL: " + sdl_says + "); SDL_VIDEODRIVER picks a video driver by hand");
}

// Without a display SDL falls back to a driver that shows nothing, and the
// game would wait for ever for a key that no one can give. Only a player who
// picks such a driver by name gets it.
void refuseInvisibleDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (videoDriverChosen()) {
        return;
    }
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        const std::string error = SDL_GetError();
        failWithoutDisplay("it fell back to its video driver " + std::string(driver == nullptr ? "(none)" : driver) +
                           (error.empty() ? std::string() : ", its last error \"" + error + "\""));
    }
}

}  // namespace

SdlHost::SdlHost(const Settings& settings)
    : settings_(settings),
      pixels_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, kBlack),
      shownBits_(static_cast<std::size_t>(kScreenBytes), 0),
      openPads_(std::make_unique<OpenPads>()) {
    counter_hz_ = SDL_GetPerformanceFrequency();
    counterStart_ = SDL_GetPerformanceCounter();
    // The window's own pixels, not a GL texture, under the software renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_ClearError();  // what SDL says of the display, not of earlier calls
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (!videoDriverChosen()) {
            failWithoutDisplay(SDL_GetError());
        }
        failWithSdlError("SDL could not start");
    }
    try {
        refuseInvisibleDisplay();
        startScale_ = fittingScale();
        window_ =
            SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * startScale_,
                             kScreenHeight * startScale_, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_ == nullptr) {
            failWithSdlError("The window could not open");
        }
        // Smaller than one pixel per pixel would cut the picture off.
        SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
        const SDL_Rect largest = largestWindow();
        largestWidth_ = largest.w;
        largestHeight_ = largest.h;
        SDL_SetWindowMaximumSize(window_, largestWidth_, largestHeight_);
        setWindowIcon(window_);

        // SDL's own software renderer first: a one-bit picture that changes
        // in a few small rectangles a frame costs it next to nothing, while a
        // GL renderer redraws the whole window every frame and, on machines
        // without a graphics driver, brings a software GL of a hundred
        // megabytes and a dozen threads with it. GL only where it cannot start.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        }
        if (renderer_ == nullptr) {
            failWithSdlError("No renderer could start");
        }
        // Only SDL's software renderer draws into the window's own pixels,
        // which stay as they were after a present; every other one may show
        // an old or undefined buffer next, so it gets the whole picture.
        SDL_RendererInfo info{};
        keepsPicture_ = SDL_GetRendererInfo(renderer_, &info) == 0 && info.name != nullptr &&
                        std::strcmp(info.name, "software") == 0;
        // Whole factors and nearest-neighbour scaling keep every pixel a crisp
        // square; SDL centres the picture and fills the rest black. Fit
        // scaling places the picture itself (drawFitted).
        if (settings_.scaling == Scaling::Whole) {
            SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
            SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                     kScreenHeight);
        if (texture_ == nullptr) {
            failWithSdlError("The picture texture could not be made");
        }
        SDL_UpdateTexture(texture_, nullptr, pixels_.data(), kPixelPitchBytes);
        if (settings_.fullscreen) {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        redraw();
        // Typed characters come as text, with the layout and Shift applied.
        SDL_StartTextInput();
        // Pads are a bonus: without them (no joystick support on this
        // machine) the keyboard still plays. Pads present already arrive as
        // device events, like those plugged in later.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            SDL_ClearError();
        }
    } catch (...) {
        release();
        throw;
    }
}

SdlHost::~SdlHost() { release(); }

void SdlHost::release() {
    closeDisplay();
    for (const OpenPad& pad : openPads_->pads) {
        closePad(pad);
    }
    openPads_->pads.clear();
    SDL_Quit();
}

void SdlHost::closeDisplay() {
    if (window_ != nullptr) {
        // Hidden at once, destroyed a moment later: SDL's wait may just have
        // sent the window a wake-up message over its second X connection, and
        // should the window be gone when the X server gets to it, the X error
        // would end the program with status 1 on the way out.
        SDL_HideWindow(window_);
        for (std::uint32_t waited_ms = 0; waited_ms < kCloseLinger_ms; waited_ms += 5) {
            SDL_PumpEvents();
            SDL_Delay(5);
        }
    }
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (scaled_ != nullptr) {
        SDL_DestroyTexture(scaled_);
        scaled_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

void SdlHost::present(const Picture& picture) {
    if (texture_ == nullptr || picture.rows == nullptr) {
        return;
    }
    // Only the bytes that differ from the picture shown are converted,
    // uploaded and drawn again, a rectangle for each run of changed rows: in
    // play, the countdown's digits and the craft.
    const bool over_what_is_shown =
        keepsPicture_ && !redrawNeeded_ && renderer_ != nullptr && settings_.scaling == Scaling::Whole && windowFits();
    bool any = false;
    forEachChangedRun(picture, [&](int first, int last) {
        int top = -1;
        int bottom = -1;
        int left = kScreenRowBytes;
        int right = -1;
        for (int y = first; y <= last; ++y) {
            const std::uint8_t* bits = picture.rows + y * kScreenRowBytes;
            std::uint8_t* shown = shownBits_.data() + static_cast<std::ptrdiff_t>(y) * kScreenRowBytes;
            if (std::memcmp(bits, shown, kScreenRowBytes) == 0) {
                continue;
            }
            int from = 0;
            while (bits[from] == shown[from]) {
                ++from;
            }
            int to = kScreenRowBytes - 1;
            while (bits[to] == shown[to]) {
                --to;
            }
            std::uint32_t* out = pixels_.data() + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
            for (int x = from * 8; x < (to + 1) * 8; ++x) {
                out[x] = ((bits[x / 8] >> (7 - x % 8)) & 1U) != 0 ? kWhite : kBlack;
            }
            std::memcpy(shown + from, bits + from, static_cast<std::size_t>(to - from + 1));
            top = top < 0 ? y : top;
            bottom = y;
            left = std::min(left, from);
            right = std::max(right, to);
        }
        if (top < 0) {
            return;
        }
        any = true;
        const SDL_Rect changed{8 * left, top, 8 * (right - left + 1), bottom - top + 1};
        SDL_UpdateTexture(texture_, &changed,
                          pixels_.data() + static_cast<std::ptrdiff_t>(top) * kScreenWidth + 8 * left,
                          kPixelPitchBytes);
        if (over_what_is_shown) {
            // What the window shows is still there: draw over the changed part only.
            SDL_RenderCopy(renderer_, texture_, &changed, &changed);
        }
    });
    if (over_what_is_shown) {
        if (any) {
            SDL_RenderPresent(renderer_);
        }
        return;
    }
    redraw();
}

bool SdlHost::windowFits() {
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    if (width <= largestWidth_ && height <= largestHeight_) {
        return true;
    }
    // Larger than the maximum, by another program's doing: back to what
    // fits before SDL makes a surface of that size; drawn once it has.
    SDL_SetWindowSize(window_, std::min(width, largestWidth_), std::min(height, largestHeight_));
    redrawNeeded_ = true;
    return false;
}

void SdlHost::redraw() {
    redrawNeeded_ = false;
    if (renderer_ == nullptr || !windowFits()) {
        return;
    }
    // A failed draw costs one picture at most; the next present redraws.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    if (settings_.scaling == Scaling::Fit) {
        drawFitted();
    } else {
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    }
    SDL_RenderPresent(renderer_);
}

void SdlHost::drawFitted() {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
        return;
    }
    const PictureFit fit = fitPicture(width, height, Scaling::Fit);
    const SDL_Rect place{fit.left, fit.top, fit.width, fit.height};
    if (!fit.smoothStep()) {
        SDL_RenderCopy(renderer_, texture_, nullptr, &place);
        return;
    }
    if (scaled_ == nullptr || scaledScale_ != fit.wholeScale) {
        if (scaled_ != nullptr) {
            SDL_DestroyTexture(scaled_);
        }
        scaledScale_ = fit.wholeScale;
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    kScreenWidth * scaledScale_, kScreenHeight * scaledScale_);
        if (scaled_ == nullptr) {
            // Without the whole step the picture is still all there, less even.
            SDL_RenderCopy(renderer_, texture_, nullptr, &place);
            return;
        }
        SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    }
    SDL_SetRenderTarget(renderer_, scaled_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, scaled_, nullptr, &place);
}

void SdlHost::redrawIfNeeded() {
    if (redrawNeeded_) {
        redraw();
    }
}

void SdlHost::toggleFullscreen() {
    if (window_ == nullptr) {
        return;
    }
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0U : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    redrawNeeded_ = true;
}

void SdlHost::saveScreenshot() {
    int width = 0;
    int height = 0;
    if (renderer_ == nullptr || SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
        return;
    }
    // The picture as large as the window shows it, without the black borders.
    const int scale = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
    const auto folder = picturesFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "quendrafel: the picture was not saved: no folder for pictures\n");
        showInTitle("Quendrafel: the picture was not saved: no folder for pictures");
        return;
    }
    const SavedScreenshot saved = quendrafel::saveScreenshot(folder, pixels_, scale, std::time(nullptr));
    // A game started by a double-click has no standard error: the title
    // says it too.
    if (saved.file.empty()) {
        std::fprintf(stderr, "quendrafel: the picture was not saved: %s\n", saved.error.c_str());
        showInTitle("Quendrafel: the picture was not saved: " + saved.error);
    } else {
        std::fprintf(stderr, "quendrafel: saved the picture as %s\n", saved.file.string().c_str());
    }
}

void SdlHost::showInTitle(const std::string& text) {
    if (window_ == nullptr) {
        return;
    }
    SDL_SetWindowTitle(window_, text.c_str());
    titleBackAt_us_ = now_us() + kTitleNotice_us;
}

void SdlHost::restoreTitleWhenDue() {
    if (titleBackAt_us_ != 0 && now_us() >= titleBackAt_us_ && window_ != nullptr) {
        titleBackAt_us_ = 0;
        setTitleWords(titleWords_);
    }
}

void SdlHost::setTitleWords(const std::string& words) {
    titleWords_ = words;
    // A notice shown for a while keeps the title until it goes.
    if (window_ == nullptr || titleBackAt_us_ != 0) {
        return;
    }
    const std::string title = words.empty() ? std::string(kWindowTitle) : std::string(kWindowTitle) + ": " + words;
    SDL_SetWindowTitle(window_, title.c_str());
}

bool SdlHost::queueKey(KeyPress key) {
    if (pendingKeys_.size() >= kPendingKeyLimit) {
        return false;
    }
    pendingKeys_.push_back(key);
    return true;
}

void SdlHost::handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:  // the window's close button, or SIGINT / SIGTERM
            quitRequested_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    redrawNeeded_ = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Its key-ups go elsewhere now: nothing is held for the game.
                    repeater_.stop();
                    break;
                default:
                    break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
            redrawNeeded_ = true;
            break;
        case SDL_KEYDOWN: {
            const std::uint64_t at_us = eventTime_us(event.key.timestamp);
            queueRepeats(at_us);
            handleKeyDown(event.key.keysym, event.key.repeat != 0, at_us);
            break;
        }
        case SDL_KEYUP:
            queueRepeats(eventTime_us(event.key.timestamp));
            repeater_.released(event.key.keysym.scancode);
            break;
        case SDL_TEXTINPUT:
            handleText(event.text.text);
            break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYAXISMOTION:
        case SDL_JOYHATMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERAXISMOTION:
            handlePadEvent(event);
            break;
        default:
            break;
    }
}

bool SdlHost::handleWindowKey(const SDL_Keysym& keysym) {
    // F12 takes a picture of the window; like Alt+Enter it is not the game's.
    if (keysym.sym == SDLK_F12) {
        saveScreenshot();
        return true;
    }
    // Alt+Enter belongs to the window, not to the game.
    const bool enter = keysym.scancode == SDL_SCANCODE_RETURN || keysym.scancode == SDL_SCANCODE_KP_ENTER;
    if (enter && (keysym.mod & KMOD_ALT) != 0) {
        toggleFullscreen();
        return true;
    }
    return false;
}

void SdlHost::handleKeyDown(const SDL_Keysym& keysym, bool repeat, std::uint64_t at_us) {
    modifiedKeyDown_ = {};
    if (repeat) {
        // The desktop's repeats, and the text they bring, are too fast for
        // the game; repeater_ makes the PC's instead.
        textOf_ = TextOf::Repeat;
        return;
    }
    // Every key, a modifier or the window's own too, ends the repeat of the
    // one before, as on a PC.
    repeater_.pressed(keysym.scancode, at_us);
    textOf_ = TextOf::Nothing;
    if (handleWindowKey(keysym)) {
        return;
    }
    // A player's moved key gives that player's game key instead of its own
    // (hosts/settings.hpp), and its text is dropped.
    if ((keysym.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_MODE)) == 0) {
        if (const auto place = pcKeyOf(keysym.scancode, keysym.sym)) {
            if (const auto moved = translatedKey(settings_, *place)) {
                textOf_ = TextOf::Translated;
                if (queueKey(*moved)) {
                    repeater_.addCode(*moved);
                }
                return;
            }
        }
    }
    textOf_ = TextOf::Press;
    const auto press = keyDownPress(keysym.scancode, keysym.sym, keysym.mod);
    const bool queued = press && queueKey(*press);
    if (press) {
        repeater_.addCode(*press);
    }
    if (ctrlOrAltHeld(keysym.mod)) {
        modifiedKeyDown_ = ModifiedKeyDown{true, keysym.sym, altGrHeld(keysym.mod), queued ? pendingKeys_.size() : 0};
    }
}

void SdlHost::handleText(const char* utf8) {
    const TextOf text_of = std::exchange(textOf_, TextOf::Nothing);
    if (text_of == TextOf::Repeat || text_of == TextOf::Translated) {
        return;
    }
    const ModifiedKeyDown key_down = std::exchange(modifiedKeyDown_, ModifiedKeyDown{});
    if (key_down.active) {
        // With Ctrl or Alt the PC's code counts, whatever SDL types for the
        // key (Shift's character, the keypad's); only AltGr types one of its
        // own, and even then not the plain key's (Ctrl+Alt+C is not "c").
        bool plain = false;
        forEachCharacter(utf8,
                         [&](char32_t character) { plain = plain || isPlainCharacterOf(character, key_down.key); });
        if (!key_down.altGr || plain) {
            return;
        }
        // AltGr's character replaces the PC code of the key-down, if that is
        // still waiting.
        if (key_down.queuedCount != 0 && pendingKeys_.size() == key_down.queuedCount) {
            pendingKeys_.pop_back();
        }
        if (text_of == TextOf::Press) {
            repeater_.clearCodes();
        }
    }
    forEachCodePage437(utf8, [&](std::uint8_t code) {
        queueKey(KeyPress{code, 0});
        if (text_of == TextOf::Press) {
            repeater_.addCode(KeyPress{code, 0});
        }
    });
}

std::uint64_t SdlHost::eventTime_us(std::uint32_t timestamp_ms) {
    // SDL stamps events in milliseconds of its own; how long ago is all that
    // is taken from it (unsigned, so its wrap after 49 days does no harm).
    const std::uint64_t now = now_us();
    const std::uint64_t ago_us =
        static_cast<std::uint32_t>(SDL_GetTicks() - timestamp_ms) * kMicrosecondsPerMillisecond;
    return ago_us < now ? now - ago_us : 0;
}

void SdlHost::queueRepeats(std::uint64_t until_us) {
    repeater_.repeatsUntil(until_us, [this](KeyPress key) { queueKey(key); });
}

std::uint64_t SdlHost::untilNextRepeat(std::uint64_t deadline_us) const {
    const std::uint64_t title_us = titleBackAt_us_ != 0 ? titleBackAt_us_ : UINT64_MAX;
    return std::min({deadline_us, repeater_.nextRepeat_us(), title_us});
}

void SdlHost::pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handleEvent(event);
    }
    queueRepeats(now_us());
    restoreTitleWhenDue();
    redrawIfNeeded();
}

void SdlHost::waitForEvent(std::uint64_t deadline_us) {
    if (!openPads_->pads.empty()) {
        // With a pad SDL's own wait looks at the pads every millisecond; a
        // look every few milliseconds is as quick for a player at a fraction
        // of the cost.
        pollEvents();
        const std::uint64_t now = now_us();
        if (pendingKeys_.empty() && !quitRequested_ && now < deadline_us) {
            const std::uint64_t nap_us = std::min(deadline_us - now, kPadLookInterval_us);
            SDL_Delay(static_cast<Uint32>((nap_us + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond));
        }
        return;
    }
    int timeout_ms = -1;  // SDL's "no timeout"
    if (deadline_us != UINT64_MAX) {
        const std::uint64_t now = now_us();
        if (now >= deadline_us) {
            return;
        }
        // Rounded up: waking before the deadline would only mean waiting again.
        const std::uint64_t wait_ms =
            (deadline_us - now + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond;
        timeout_ms = static_cast<int>(std::min<std::uint64_t>(wait_ms, 1U << 30));
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout_ms) != 0) {
        handleEvent(event);
    }
    pollEvents();
}

void SdlHost::napForEvents(std::uint64_t deadline_us) {
    const std::uint64_t now = now_us();
    if (now >= deadline_us) {
        return;
    }
    pollEvents();
    // Naps rather than SDL's wait, which wakes itself with a message to the
    // window for every event that comes while it waits: fewer of those in
    // flight when the window closes (see closeDisplay). Keys wait in X's queue
    // meanwhile, and the game reads none during a delay.
    const std::uint64_t nap_us = std::min(deadline_us - now, kLongestDelayNap_us);
    SDL_Delay(static_cast<Uint32>((nap_us + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond));
}

void SdlHost::collectKeys(KeySink& sink) {
    pollEvents();
    for (const KeyPress key : pendingKeys_) {
        sink.acceptKey(key);
    }
    pendingKeys_.clear();
}

std::uint64_t SdlHost::now_us() {
    // From the absolute counter every time, so rounding never accumulates; 128
    // bits keep counter x 10^6 from overflowing however long the game runs.
    const std::uint64_t elapsed = SDL_GetPerformanceCounter() - counterStart_;
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(elapsed) * kMicrosecondsPerSecond / counter_hz_);
}

void SdlHost::sleepUntil(std::uint64_t deadline_us) {
    // A quit ends the sleep early: the clock checks for it after every sleep,
    // so a closed window does not wait out a long delay.
    while (!quitRequested_ && now_us() < deadline_us) {
        napForEvents(deadline_us);
    }
}

void SdlHost::waitForInput(std::uint64_t deadline_us) {
    while (pendingKeys_.empty() && !quitRequested_) {
        const std::uint64_t now = now_us();
        if (now >= deadline_us) {
            return;
        }
        // A held key's repeat is input too.
        waitForEvent(untilNextRepeat(deadline_us));
        queueRepeats(now_us());
    }
}

}  // namespace quendrafel
