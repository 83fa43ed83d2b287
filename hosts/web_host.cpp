#include "hosts/web_host.hpp"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "hosts/key_repeat.hpp"
#include "hosts/web_keys.hpp"
#include "storage/checksum.hpp"

// The page's side, in Module.page (web/page.js): it draws, keeps the key
// events in arrival order, and wakes a wait.

// NOLINTBEGIN(readability-identifier-naming): names that JavaScript sees
// JavaScript inside, which clang-format would break.
// clang-format off
EM_JS(double, webNow_ms, (), { return performance.now(); });

EM_JS(void, webPresent, (const std::uint8_t* rows, int first, int last),
      { Module.page.present(HEAPU8.subarray(rows + first * 80, rows + (last + 1) * 80), first, last); });

// Takes the oldest key event (a key-down or a key-up) into code, key, flags
// and the page's time of it; 0 when none waits. A game key (the touch
// controls') is the game's own key already, never translated.
EM_JS(int, webTakeKey, (char* code, char* key, int name_bytes, int* flags, double* time_ms), {
    const event = Module.page.keys.shift();
    if (event === undefined) {
        return 0;
    }
    stringToUTF8(event.code, code, name_bytes);
    stringToUTF8(event.key, key, name_bytes);
    HEAP32[flags >> 2] = (event.shift ? 1 : 0) | (event.ctrl ? 2 : 0) | (event.alt ? 4 : 0) | (event.altGraph ? 8 : 0) |
                         (event.numLock ? 16 : 0) | (event.up ? 32 : 0) | (event.gameKey ? 64 : 0);
    HEAPF64[time_ms >> 3] = event.time;
    return 1;
});

EM_JS(int, webKeysWaiting, (), { return Module.page.keys.length + Module.page.padEvents.length; });

// Looks at the gamepads and queues what changed since the last look.
EM_JS(void, webPollPads, (), { Module.page.pollPads(); });

// Takes the oldest pad event: 1 a pad came (with its identity), 2 it went,
// 3 a button went down, 4 the stick moved; 0 when none waits.
EM_JS(int, webTakePadEvent, (int* handle, int* button, int* standard, float* stick, char* identity,
                             int identity_bytes), {
    const event = Module.page.padEvents.shift();
    if (event === undefined) {
        return 0;
    }
    HEAP32[handle >> 2] = event.handle;
    HEAP32[button >> 2] = event.button || 0;
    HEAP32[standard >> 2] = event.standard ? 1 : 0;
    HEAPF32[stick >> 2] = event.x || 0;
    HEAPF32[(stick >> 2) + 1] = event.y || 0;
    stringToUTF8(event.identity || "", identity, identity_bytes);
    return event.kind;
});

EM_JS(int, webQuitRequested, (), { return Module.page.quit ? 1 : 0; });

EM_JS(void, webCloseDisplay, (), { Module.page.closeDisplay(); });

// Gives the browser its thread back for up to timeout_ms (none when negative):
// a key ends the wait early when until_key is set, another game always does.
EM_ASYNC_JS(void, webWait, (double timeout_ms, int until_key), {
    await new Promise(function(resolve) {
        const page = Module.page;
        let timer = null;
        function done() {
            if (timer !== null) {
                clearTimeout(timer);
            }
            page.wake = null;
            page.watchPads(null);
            resolve();
        }
        if (page.quit || (until_key && page.keys.length + page.padEvents.length > 0)) {
            done();
            return;
        }
        // The page says so beside the picture while the game waits for a key.
        if (until_key) {
            page.awaitKey();
        }
        page.wake = function(reason) {
            if (reason !== 'key' || until_key) {
                done();
            }
        };
        if (timeout_ms >= 0) {
            timer = setTimeout(done, timeout_ms);
        }
        // Pads send no events for their buttons: a key wait looks at them
        // now and then while one is there.
        if (until_key) {
            page.watchPads(done);
        }
    });
});
// clang-format on
// NOLINTEND(readability-identifier-naming)

namespace quendrafel {

namespace {

constexpr std::uint64_t kMicrosecondsPerMillisecond = 1000;
// The longest single timer the browser keeps (setTimeout takes 32 bits).
constexpr double kLongestTimer_ms = 2147483647.0;
// Room for KeyboardEvent.code and .key in UTF-8; longer names ("AudioVolumeMute")
// are cut off, and no key the game knows has one.
constexpr int kKeyNameBytes = 32;
// Enough of a pad's id to tell it from others when it comes back.
constexpr int kPadIdentityBytes = 128;

enum PadEvent : int { kPadCame = 1, kPadWent = 2, kPadButton = 3, kPadStick = 4 };

// The repeater's name for a physical key: the checksum of its
// KeyboardEvent.code, whose low 32 bits tell the keyboard's hundred codes apart.
std::uint32_t heldKeyOf(std::string_view code) { return static_cast<std::uint32_t>(fnv1a64(code)); }

double millisecondsUntil(std::uint64_t now_us, std::uint64_t deadline_us) {
    if (deadline_us == UINT64_MAX) {
        return -1;  // no timer: only a key or another game ends the wait
    }
    // Rounded up: waking before the deadline would only mean waiting again.
    const std::uint64_t wait_us = deadline_us - now_us;
    return std::min(kLongestTimer_ms,
                    static_cast<double>((wait_us + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond));
}

}  // namespace

WebHost::WebHost(const Settings& settings) : start_ms_(webNow_ms()), settings_(settings) {}

void WebHost::present(const Picture& picture) {
    if (picture.rows == nullptr) {
        return;
    }
    const int first = std::max(picture.firstChangedRow, 0);
    const int last = std::min(picture.lastChangedRow, kScreenHeight - 1);
    if (first <= last) {
        webPresent(picture.rows, first, last);
    }
}

std::uint64_t WebHost::pageTime_us(double time_ms) const {
    const double elapsed_ms = time_ms - start_ms_;
    return elapsed_ms <= 0 ? 0 : static_cast<std::uint64_t>(elapsed_ms * 1000.0);
}

void WebHost::collectKeys(KeySink& sink) {
    std::array<char, kKeyNameBytes> code{};
    std::array<char, kKeyNameBytes> key{};
    int flags = 0;
    double time_ms = 0;
    const auto give = [&sink](KeyPress press) { sink.acceptKey(press); };
    while (webTakeKey(code.data(), key.data(), kKeyNameBytes, &flags, &time_ms) != 0) {
        const std::uint64_t at_us = pageTime_us(time_ms);
        repeater_.repeatsUntil(at_us, give);
        const std::uint32_t held = heldKeyOf(std::string_view(code.data()));
        if ((flags & 32) != 0) {
            repeater_.released(held);
            continue;
        }
        repeater_.pressed(held, at_us);
        const BrowserKeyEvent event{std::string_view(code.data()),
                                    std::string_view(key.data()),
                                    (flags & 1) != 0,
                                    (flags & 2) != 0,
                                    (flags & 4) != 0,
                                    (flags & 8) != 0,
                                    (flags & 16) != 0};
        // A player's moved key gives that player's game key (hosts/settings.hpp).
        if ((flags & 64) == 0 && !event.shift && !event.ctrl && !event.alt && !event.altGraph) {
            if (const auto place = browserPcKey(event)) {
                if (const auto moved = translatedKey(settings_, *place)) {
                    sink.acceptKey(*moved);
                    repeater_.addCode(*moved);
                    continue;
                }
            }
        }
        if (const auto press = browserKeyPress(event)) {
            sink.acceptKey(*press);
            repeater_.addCode(*press);
        }
    }
    repeater_.repeatsUntil(now_us(), give);
    webPollPads();
    int handle = 0;
    int button = 0;
    int standard = 0;
    std::array<float, 2> stick{};
    std::array<char, kPadIdentityBytes> identity{};
    for (int kind = 0; (kind = webTakePadEvent(&handle, &button, &standard, stick.data(), identity.data(),
                                               kPadIdentityBytes)) != 0;) {
        std::optional<KeyPress> press;
        switch (kind) {
            case kPadCame:
                pads_.connect(handle, identity.data());
                break;
            case kPadWent:
                pads_.disconnect(handle);
                break;
            case kPadButton:
                if (const auto input = browserPadInput(standard != 0, button)) {
                    press = pads_.keyForPress(handle, *input);
                }
                break;
            case kPadStick:
                press = pads_.stickMoved(handle, stick[0], stick[1]);
                break;
            default:
                break;
        }
        if (press) {
            sink.acceptKey(*press);
        }
    }
}

std::uint64_t WebHost::now_us() {
    // performance.now() never goes back; a whole microsecond is all it gives.
    return pageTime_us(webNow_ms());
}

void WebHost::sleepUntil(std::uint64_t deadline_us) {
    // The clock checks again after every sleep; a timer may fire a little early.
    for (std::uint64_t now = now_us(); now < deadline_us && !quitRequested(); now = now_us()) {
        webWait(millisecondsUntil(now, deadline_us), 0);
    }
}

void WebHost::waitForInput(std::uint64_t deadline_us) {
    // A held key's next repeat is input too.
    deadline_us = std::min(deadline_us, repeater_.nextRepeat_us());
    const std::uint64_t now = now_us();
    if (now >= deadline_us || webKeysWaiting() != 0 || quitRequested()) {
        return;
    }
    webWait(millisecondsUntil(now, deadline_us), 1);
}

bool WebHost::quitRequested() { return webQuitRequested() != 0; }

void WebHost::closeDisplay() { webCloseDisplay(); }

}  // namespace quendrafel
