// How the corpus's two-player games were recorded: each is a script of the
// keys both players press, frame by frame, played on the campaign with the
// recording host. Run by hand, once:
//
//   demo_corpus_recorder tests/demos/game tests/demos/corpus
//
// A corpus demo that stops replaying is a change of the game's behaviour to
// explain, never a reason to run this again.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow/flow.hpp"
#include "flow/rule_options.hpp"
#include "hosts/demo_host.hpp"
#include "hosts/key_repeat.hpp"
#include "play/play.hpp"
#include "services/current_host.hpp"
#include "state/game_state.hpp"
#include "storage/demo_file.hpp"
#include "tools/maker/keyboard_player.hpp"
#include "tools/maker/level_check.hpp"

namespace {

using namespace quendrafel;
namespace fs = std::filesystem;

constexpr KeyPress kRight = scanKey(kScanRight);
constexpr KeyPress kLeft = scanKey(kScanLeft);
constexpr KeyPress kUp = scanKey(kScanUp);
constexpr KeyPress kDown = scanKey(kScanDown);

struct Script {
    const char* file;
    // (level, frame) -> the keys that arrive during that frame's delay.
    std::map<std::pair<int, int>, std::vector<KeyPress>> keys;
    int pauseWaits = 0;  // how many of the pause's waits pass before a key ends it
    // Asked in every frame that the map leaves without keys: a player who
    // watches the screen.
    std::function<std::vector<KeyPress>(int level, int frame)> watcher;
    bool bothPlayersAtOnce = false;
};

// Both players at the keyboard: each frame's keys during its delay, a key at
// every screen that waits for one, and a key after a while in a pause.
class Players final : public maker::KeyboardPlayer {
public:
    explicit Players(const Script& script) : KeyboardPlayer(script.pauseWaits), script_(script) {}

private:
    std::vector<KeyPress> frameKeys(int level, int frame) override {
        if (const auto found = script_.keys.find({level, frame}); found != script_.keys.end()) {
            return found->second;
        }
        return script_.watcher ? script_.watcher(level, frame) : std::vector<KeyPress>{};
    }

    const Script& script_;
};

// Level 1 by both players: player 1 right, then up onto the flag in column
// 27; player 2 right and down onto the flag in row 15, then left along the
// bottom and up onto the flag in column 6. Level 2: a few frames, Escape.
Script twoPlayersThenEscape() {
    Script script{"two-players-escape.qdm", {}, 0, {}, false};
    script.keys[{1, 1}] = {kRight};
    script.keys[{1, 2}] = {characterKey('c')};
    script.keys[{1, 36}] = {characterKey('x')};
    script.keys[{1, 81}] = {kUp};
    script.keys[{1, 70}] = {characterKey('y')};
    script.keys[{1, 160}] = {characterKey('s')};
    // Both at once: the first steers, the second is thrown away next frame.
    script.keys[{2, 3}] = {characterKey('s'), kDown};
    script.keys[{2, 9}] = {kEscapeKey};
    return script;
}

// The same race as twoPlayersThenEscape with every key of both players
// counting: both press in the same frames.
Script bothPlayersAtOnceThenEscape() {
    Script script{"both-players-at-once.qdm", {}, 0, {}, true};
    script.keys[{1, 1}] = {kRight, characterKey('c')};
    script.keys[{1, 35}] = {characterKey('x')};
    script.keys[{1, 69}] = {characterKey('y')};
    script.keys[{1, 81}] = {kUp};
    script.keys[{1, 159}] = {characterKey('s')};
    script.keys[{2, 3}] = {characterKey('s'), kDown};
    script.keys[{2, 9}] = {kEscapeKey};
    return script;
}

// Player 2 steers, both pause, and then nobody touches the keys: the
// countdown runs out in level 1.
Script pauseThenDefeat() {
    Script script{"pause-then-defeat.qdm", {}, 40, {}, false};
    script.keys[{1, 4}] = {characterKey('c')};
    script.keys[{1, 12}] = {kDown};
    script.keys[{1, 20}] = {characterKey('p')};
    script.keys[{1, 30}] = {characterKey('z'), characterKey('P'), characterKey('y')};
    return script;
}

// Player 1 flies check's tours of levels 1 and 2; in level 3 player 1 sets
// off to the left and player 2 collects 25 points for an extra life: along
// the row of points below the start, up the column on the right and along
// the row at the top. Then Escape.
Script extraLife(const fs::path& list) {
    Script script{"extra-life.qdm", {}, 0, {}, false};
    const auto report = maker::checkLevelList(list);
    for (const maker::ListEntry& entry : report->entries) {
        if (entry.number > 2) {
            break;
        }
        const auto& keys = entry.report.tour->keys;
        for (std::size_t t = 0; t < keys.size(); ++t) {
            if (keys[t] != maker::Key::kNone) {
                script.keys[{entry.number, static_cast<int>(t + 1)}] = {maker::keyPressOf(keys[t])};
            }
        }
    }
    script.keys[{3, 1}] = {kLeft};
    script.keys[{3, 2}] = {characterKey('x')};
    // Player 2 watches the craft and keeps it in the row or column it follows.
    struct Steering {
        int phase = 0;
        char last = 'x';
    };
    auto steering = std::make_shared<Steering>();
    script.watcher = [steering](int level, int /*frame*/) -> std::vector<KeyPress> {
        if (level != 3) {
            return {};
        }
        const float x = craft2.x;
        const float y = craft2.y;
        char want = steering->last;
        switch (steering->phase) {
            case 0:  // down to the row of points in row 16
                if (y >= 321) {
                    steering->phase = 1;
                }
                break;
            case 1:  // right along row 16, as far as column 28
                want = y >= 332 ? 's' : 'c';
                if (x >= 563) {
                    steering->phase = 2;
                    want = 's';
                }
                break;
            case 2:  // up column 28 to row 3
                want = 's';
                if (y <= 72) {
                    steering->phase = 3;
                }
                break;
            case 3:  // left along row 3
                want = y >= 75 ? 's' : 'y';
                if (x <= 232) {
                    steering->phase = 4;
                }
                break;
            default:
                return {kEscapeKey};
        }
        if (want == steering->last) {
            return {};
        }
        steering->last = want;
        return {characterKey(want)};
    };
    return script;
}

// Keys held down as the window and the page repeat them (hosts/key_repeat):
// in level 1 player 1 holds Right for 4 s, and player 2's tap of "x" in the
// middle ends Right's repeat although Right stays down, as on a PC; then
// player 1 holds Up for 3 s, player 2 holds "y" for 2 s, and Escape.
Script heldKeys() {
    Script script{"held-keys.qdm", {}, 0, {}, false};
    // A frame lasts two ticks of the PC's clock; the keys of a frame are
    // those that come during it.
    constexpr std::uint64_t kFrame_us = 2 * 65536ULL * 1000000ULL / 1193182ULL;
    struct Press {
        int downFrame;
        int upFrame;  // the key goes up at this frame's start
        std::uint32_t key;
        KeyPress code;
    };
    const Press presses[] = {
        {2, 38, 1, kRight}, {18, 19, 2, characterKey('x')}, {45, 73, 3, kUp}, {80, 98, 4, characterKey('y')}};
    KeyRepeater repeater;
    const auto at = [&](int frame) { return static_cast<std::uint64_t>(frame - 1) * kFrame_us; };
    for (int frame = 1; frame <= 110; ++frame) {
        std::vector<KeyPress>& keys = script.keys[{1, frame}];
        for (const Press& press : presses) {
            if (press.upFrame == frame) {
                repeater.repeatsUntil(at(frame), [&](KeyPress code) { script.keys[{1, frame - 1}].push_back(code); });
                repeater.released(press.key);
            }
        }
        // A press comes in the middle of its frame.
        const std::uint64_t middle_us = at(frame) + kFrame_us / 2;
        for (const Press& press : presses) {
            if (press.downFrame == frame) {
                repeater.repeatsUntil(middle_us, [&](KeyPress code) { keys.push_back(code); });
                repeater.pressed(press.key, middle_us);
                repeater.addCode(press.code);
                keys.push_back(press.code);
            }
        }
        repeater.repeatsUntil(at(frame + 1) - 1, [&](KeyPress code) { keys.push_back(code); });
        if (keys.empty()) {
            script.keys.erase({1, frame});
        }
    }
    script.keys[{1, 110}] = {kEscapeKey};
    return script;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_corpus_recorder GAME_FOLDER OUT_FOLDER\n");
        return 2;
    }
    const fs::path out = fs::absolute(argv[2]);
    fs::current_path(argv[1]);
    for (const Script& script :
         {twoPlayersThenEscape(), pauseThenDefeat(), extraLife("LEV.INI"), bothPlayersAtOnceThenEscape(), heldKeys()}) {
        Players players(script);
        RecordingHost recorder(players);
        bothPlayersAtOnce = script.bothPlayersAtOnce;
        useHost(recorder);
        try {
            runGame();
        } catch (const ProgramEnd& end) {
            Demo demo = recorder.demo(end);
            demo.options = ruleOptionsInForce();
            const std::string error = saveDemo((out / script.file).string(), demo, true);
            if (!error.empty()) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            std::printf("%s: %s\n", script.file, endText(demo.end).c_str());
        }
    }
    return 0;
}
