// One side of a whole online game without a window, for the tests: the real
// game, launcher, net host and WebSocket, on a host with the real clock whose
// keys come from a script, recording the game as a demo.
//
//   online_game_probe --server URL (--host FOLDER | --join CODE) --record FILE
//                     [--keys MS:KEY,...] [--code-to FILE] [--close-at MS] [--drop-at MS]
//                     [--twist-read READ]
//
// KEY is a character, or up, down, left, right, esc, enter; MS counts from
// the moment the game begins. The host writes the room's code to --code-to.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "flow/flow.hpp"
#include "flow/rule_options.hpp"
#include "hosts/demo_host.hpp"
#include "hosts/net_host.hpp"
#include "hosts/websocket_transport.hpp"
#include "launch/online.hpp"
#include "services/current_host.hpp"
#include "storage/demo_file.hpp"

namespace {

using namespace quendrafel;
using Clock = std::chrono::steady_clock;

class ScriptedClockHost final : public Host {
public:
    std::multimap<std::uint64_t, KeyPress> keys;  // ms after beginKeys
    std::uint64_t closeAt_ms = UINT64_MAX;
    std::function<void()> onTick;  // at every look for keys
    // The game's frames so far, and whether it plays the room's log: for
    // the longest run of frames that no sleep broke, and the frames replayed.
    std::function<std::uint32_t()> frames;
    std::function<bool()> replaying;
    std::uint32_t longestRun = 0;
    std::uint32_t replayed = 0;

    void beginKeys() { keysBegin_us_ = now_us(); }

    void present(const Picture& /*picture*/) override {}
    void collectKeys(KeySink& sink) override {
        if (onTick) {
            onTick();
        }
        if (keysBegin_us_ == UINT64_MAX) {
            return;
        }
        const std::uint64_t since_ms = (now_us() - keysBegin_us_) / 1000;
        while (!keys.empty() && keys.begin()->first <= since_ms) {
            sink.acceptKey(keys.begin()->second);
            keys.erase(keys.begin());
        }
    }
    std::uint64_t now_us() override {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count());
    }
    void sleepUntil(std::uint64_t deadline_us) override {
        if (frames) {
            const std::uint32_t frame = frames();
            longestRun = std::max(longestRun, frame - lastSleepFrame_);
            lastSleepFrame_ = frame;
            if (replaying()) {
                replayed = frame;
            }
        }
        const std::uint64_t now = now_us();
        if (deadline_us > now) {
            std::this_thread::sleep_for(std::chrono::microseconds(deadline_us - now));
        }
    }
    void waitForInput(std::uint64_t deadline_us) override {
        std::uint64_t until = deadline_us;
        if (keysBegin_us_ != UINT64_MAX && !keys.empty()) {
            until = std::min(until, keysBegin_us_ + keys.begin()->first * 1000);
        }
        // Never long: a real window wakes for its events as well.
        sleepUntil(std::min(until, now_us() + 20000));
    }
    bool quitRequested() override {
        return keysBegin_us_ != UINT64_MAX && closeAt_ms != UINT64_MAX && now_us() >= keysBegin_us_ + closeAt_ms * 1000;
    }
    void closeDisplay() override {}

private:
    Clock::time_point start_ = Clock::now();
    std::uint64_t keysBegin_us_ = UINT64_MAX;
    std::uint32_t lastSleepFrame_ = 0;
};

// Counts the bytes of the messages both ways, for the figures, and drops
// the connection when told, as a network would.
class CountingTransport final : public Transport {
public:
    explicit CountingTransport(std::unique_ptr<Transport> inner) : inner_(std::move(inner)) {}
    void send(std::string_view bytes) override {
        sent += bytes.size();
        if (inner_) {
            inner_->send(bytes);
        }
    }
    std::optional<std::string> take() override {
        auto bytes = inner_ ? inner_->take() : std::nullopt;
        received += bytes ? bytes->size() : 0;
        return bytes;
    }
    bool closed() override { return !inner_ || inner_->closed(); }
    std::string closedWhy() override { return inner_ ? inner_->closedWhy() : "dropped"; }
    void drop() { inner_.reset(); }
    std::uint64_t sent = 0;
    std::uint64_t received = 0;

private:
    std::unique_ptr<Transport> inner_;
};

// Hands the game one key more at one read, as a bug would on one machine
// only: the two games must notice that they differ.
class TwistingHost final : public Host {
public:
    TwistingHost(Host& inner, std::uint64_t read, std::function<std::uint32_t()> frame)
        : inner_(inner), read_(read), frame_(std::move(frame)) {}
    void present(const Picture& picture) override { inner_.present(picture); }
    void collectKeys(KeySink& sink) override {
        inner_.collectKeys(sink);
        if (++reads_ == read_) {
            sink.acceptKey(characterKey('x'));
            std::printf("twisted read %llu in frame %u\n", static_cast<unsigned long long>(reads_), frame_());
            std::fflush(stdout);
        }
    }
    std::uint64_t now_us() override { return inner_.now_us(); }
    void sleepUntil(std::uint64_t deadline_us) override { inner_.sleepUntil(deadline_us); }
    void waitForInput(std::uint64_t deadline_us) override { inner_.waitForInput(deadline_us); }
    bool quitRequested() override { return inner_.quitRequested(); }
    void closeDisplay() override { inner_.closeDisplay(); }

private:
    Host& inner_;
    std::uint64_t read_;
    std::uint64_t reads_ = 0;
    std::function<std::uint32_t()> frame_;
};

// Counts the frames held for the network: those whose read found a half
// of the frame's keys still missing, at its deadline. The window's clock
// calls look() at every look for keys while the read waits.
class StallWatch final : public Host {
public:
    StallWatch(Host& inner, const net::Lockstep& lockstep) : inner_(inner), lockstep_(lockstep) {}
    void look() {
        if (inRead_ && lockstep_.heldSince_us() != 0) {
            held_ = true;
        }
    }
    std::uint32_t stalled = 0;
    std::uint64_t heldFor_us = 0;  // from the frames' deadlines to their reads, stalled frames only

    void present(const Picture& picture) override { inner_.present(picture); }
    void collectKeys(KeySink& sink) override {
        inRead_ = frameRead_;
        held_ = false;
        inner_.collectKeys(sink);
        if (inRead_ && held_) {
            ++stalled;
            heldFor_us += inner_.now_us() - std::min(deadline_us_, inner_.now_us());
        }
        inRead_ = frameRead_ = false;
    }
    std::uint64_t now_us() override { return inner_.now_us(); }
    void sleepUntil(std::uint64_t deadline_us) override {
        if (!frameRead_) {
            frameRead_ = true;  // the first sleep after a read begins a frame
            deadline_us_ = deadline_us;
        }
        inner_.sleepUntil(deadline_us);
    }
    void waitForInput(std::uint64_t deadline_us) override { inner_.waitForInput(deadline_us); }
    bool quitRequested() override { return inner_.quitRequested(); }
    void closeDisplay() override { inner_.closeDisplay(); }

private:
    Host& inner_;
    const net::Lockstep& lockstep_;
    bool frameRead_ = false;
    bool inRead_ = false;
    bool held_ = false;
    std::uint64_t deadline_us_ = 0;
};

std::optional<KeyPress> keyNamed(const std::string& name) {
    static const std::map<std::string, KeyPress> named{
        {"up", scanKey(kScanUp)},       {"down", scanKey(kScanDown)}, {"left", scanKey(kScanLeft)},
        {"right", scanKey(kScanRight)}, {"esc", kEscapeKey},          {"enter", characterKey('\r')},
    };
    if (const auto found = named.find(name); found != named.end()) {
        return found->second;
    }
    if (name.size() == 1) {
        return characterKey(name[0]);
    }
    return std::nullopt;
}

int usage(const std::string& why) {
    std::fprintf(stderr, "online_game_probe: %s\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    launch::LaunchOptions options;
    std::string code_to;
    std::uint64_t drop_at_ms = UINT64_MAX;
    std::uint64_t twist_read = 0;
    ScriptedClockHost window;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--server") {
            options.server = value;
        } else if (name == "--host") {
            options.host = true;
            options.folder = value;
        } else if (name == "--join") {
            options.join = value;
        } else if (name == "--watch") {
            options.watch = value;
        } else if (name == "--record") {
            options.record = std::filesystem::absolute(value).string();
        } else if (name == "--code-to") {
            code_to = std::filesystem::absolute(value).string();
        } else if (name == "--twist-read") {
            twist_read = std::stoull(value);
        } else if (name == "--drop-at") {
            drop_at_ms = std::stoull(value);
        } else if (name == "--close-at") {
            window.closeAt_ms = std::stoull(value);
        } else if (name == "--keys") {
            std::size_t at = 0;
            while (at < value.size()) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                const std::string item = value.substr(at, comma - at);
                const std::size_t colon = item.find(':');
                const auto key = colon == std::string::npos ? std::nullopt : keyNamed(item.substr(colon + 1));
                if (!key) {
                    return usage("no key in '" + item + "'");
                }
                window.keys.emplace(std::stoull(item.substr(0, colon)), *key);
                at = comma + 1;
            }
        } else {
            return usage("unknown option " + name);
        }
    }
    if (options.record.empty() || options.server.empty() || !options.online()) {
        return usage("--server, --record and one of --host, --join, --watch are needed");
    }
    if (options.host) {
        std::filesystem::current_path(options.folder);
        options.folder.clear();
    }
    const auto server = net::parseServerUrl(options.server);
    if (!server) {
        return usage("a bad server address");
    }
    CountingTransport transport(std::make_unique<WebSocketTransport>(*server));
    std::uint64_t began_us = 0;
    launch::OnlinePlay how;
    how.show = [](const std::string&) {};
    how.say = [&](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (!code_to.empty() && line.rfind("room ", 0) == 0) {
            std::ofstream(code_to + ".part") << line.substr(5, line.find(':') - 5) << "\n";
            std::filesystem::rename(code_to + ".part", code_to);
        }
    };
    how.reconnect = [&]() -> std::unique_ptr<Transport> { return std::make_unique<WebSocketTransport>(*server); };
    how.play = [&](Host& host, const std::function<void(const ProgramEnd&)>& at_end) {
        const net::Lockstep& lockstep = dynamic_cast<NetHost&>(host).lockstep();
        StallWatch stalls(host, lockstep);
        TwistingHost twisting(stalls, twist_read, [&] { return lockstep.frames(); });
        RecordingHost recorder(twisting);
        // The connection drops at --drop-at: the window's clock calls it.
        window.onTick = [&] {
            stalls.look();
            if (drop_at_ms != UINT64_MAX && window.now_us() >= began_us + drop_at_ms * 1000) {
                drop_at_ms = UINT64_MAX;
                transport.drop();
                std::printf("dropped the connection\n");
                std::fflush(stdout);
            }
        };
        window.frames = [&] { return lockstep.frames(); };
        window.replaying = [&] { return lockstep.replaying(); };
        useHost(recorder);
        window.beginKeys();
        began_us = window.now_us();
        const std::uint64_t sent_before = transport.sent;
        const std::uint64_t received_before = transport.received;
        try {
            runGame();
        } catch (const ProgramEnd& end) {
            at_end(end);
            Demo demo = recorder.demo(end);
            demo.options = ruleOptionsInForce();
            if (const std::string error = saveDemo(options.record, demo, true); !error.empty()) {
                std::fprintf(stderr, "online_game_probe: %s\n", error.c_str());
                return 1;
            }
            std::printf("ended: %s after read %llu\n", endName(demo.end).c_str(),
                        static_cast<unsigned long long>(demo.end.reads));
            // Message bytes only: the WebSocket adds 2 to 14 a message.
            const double seconds = static_cast<double>(window.now_us() - began_us) / 1e6;
            std::printf("figures: %.1f s of play, %llu message bytes sent (%.0f a second), %llu received\n", seconds,
                        static_cast<unsigned long long>(transport.sent - sent_before),
                        static_cast<double>(transport.sent - sent_before) / seconds,
                        static_cast<unsigned long long>(transport.received - received_before));
            std::printf("figures: %u frames, %u held for the network, %.0f ms held in all\n", lockstep.frames(),
                        stalls.stalled, static_cast<double>(stalls.heldFor_us) / 1000.0);
            // For a guest, from its start to the game's first picture both share.
            std::printf("figures: the game began %.0f ms after the program\n", static_cast<double>(began_us) / 1000.0);
            std::printf("replayed %u frames of the room's log, at most %u in a row without a sleep\n", window.replayed,
                        window.longestRun);
            return end.exitStatus;
        }
        return 1;
    };
    return launch::playOnline(options, *server, options.server, window, transport, how);
}
