// The browser tests' oracle: what the headless host shows for the same files
// and keys as the page gets.
//
//   web_pictures fixture FOLDER [--lower-case | --stone-beside]
//       writes the test's game folder: LEV.INI, one level and five sprites
//       (with --lower-case every file name in lower case; with --stone-beside
//       three stones in a row left of the start, the flag far away)
//   web_pictures pictures FOLDER OUT.json [--no-keys]
//       plays the folder's game on the headless host with the browser test's
//       keys, taken at every frame from 1 to kLatestKeyFrame (Left and "y"
//       in one frame also with both players at once), and writes the hash of
//       every picture shown, sorted by what it shows (with --no-keys only the
//       game in which nothing but Space is pressed)
//   web_pictures report FOLDER
//       prints the line a game in the folder ends with (empty for none)
//
// A picture's hash is FNV-1a (64 bits) over its 480 rows of 80 bytes, leftmost
// pixel in the top bit; tests/browser/browser_test.mjs hashes the canvas alike.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/headless_host.hpp"
#include "play/play.hpp"
#include "services/screen.hpp"
#include "services/ticks.hpp"
#include "storage/checksum.hpp"
#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quendrafel;
using namespace quendrafel::testing;

// The browser test presses its keys within this many frames of a level's
// start (about 22 s), and looks at most kFramesAfterKey frames further.
constexpr int kLatestKeyFrame = 200;
constexpr int kFramesAfterKey = 40;
constexpr std::uint64_t kTicksPerFrame = 2;

constexpr int kStart = 5;
constexpr int kFlag = 2;
constexpr int kStone = 1;
constexpr int kPoint = 3;
constexpr int kPad = 4;

std::uint64_t pictureHash(const std::uint8_t* bits) {
    return fnv1a64({reinterpret_cast<const char*>(bits), static_cast<std::size_t>(kScreenBytes)});
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> pictureRows(const std::function<bool(int, int)>& set) {
    std::vector<std::string> rows(20, std::string(20, '.'));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            if (set(x, y)) {
                rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
            }
        }
    }
    return rows;
}

// The start in column 15, row 9, the only flag beside it to the left: Left
// (or player 2's left) takes it in one frame. Stones, points and a pad around
// make every tile show.
void writeFixture(const fs::path& folder, bool lower_case, bool stone_beside) {
    fs::create_directories(folder);
    const auto name = [lower_case](std::string file) {
        if (lower_case) {
            for (char& c : file) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        return file;
    };
    std::map<std::pair<int, int>, int> cells{
        {{15, 9}, kStart}, {{14, 9}, kFlag}, {{14, 11}, kStone}, {{16, 11}, kPad}, {{12, 9}, kPoint}};
    if (stone_beside) {
        cells[{12, 9}] = kStone;
        cells[{13, 9}] = kStone;
        cells[{14, 9}] = kStone;
        cells[{22, 4}] = kFlag;
    }
    for (int column = 1; column <= 30; ++column) {
        cells[{column, 18}] = kStone;
    }
    for (int row = 1; row <= 17; ++row) {
        cells[{1, row}] = kStone;
        cells[{30, row}] = kStone;
    }
    writeFile(folder / name("Erste.LEV"), levelBytes(cells));
    writeFile(folder / name("LEV.INI"), "Erste.lev\r\n");
    writeFile(folder / name("Obj.spr"), spriteBytes(pictureRows([](int x, int y) {
                  return x == 0 || x == 19 || y == 19 || (y >= 2 && y <= 4 && x >= 2 && x <= 4);
              })));
    writeFile(folder / name("Stein.spr"), spriteBytes(pictureRows([](int x, int y) { return (x + y) % 3 == 0; })));
    writeFile(folder / name("Fahne.spr"),
              spriteBytes(pictureRows([](int x, int y) { return x == 3 || (x > 3 && x < 15 && y > 2 && y < 9); })));
    writeFile(folder / name("Point.spr"),
              spriteBytes(pictureRows([](int x, int y) { return (x - 10) * (x - 10) + (y - 10) * (y - 10) < 25; })));
    writeFile(folder / name("Land.spr"), spriteBytes(pictureRows([](int x, int y) { return y > 15 || x == 0; })));
}

// One game of the folder's files in a scratch copy, every picture labelled.
class Oracle {
public:
    explicit Oracle(fs::path folder) : folder_(std::move(folder)) {}

    using Labeller = std::function<std::string(const Shot&, bool frame, std::size_t wait_index)>;

    // Plays with `keys` taken at the keyboard step of frame `key_frame` (none
    // when key_frame is 0); on_wait may press a key at the given wait.
    void play(const std::vector<KeyPress>& keys, int key_frame, const Labeller& label,
              const std::function<void(GameWatch&, std::size_t)>& on_wait = {}) {
        GameFolder scratch;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            scratch.write(entry.path().filename().string(), readFile(entry.path()));
        }
        HeadlessHost host;
        const int last_frame = (key_frame == 0 ? kLatestKeyFrame : key_frame) + kFramesAfterKey;
        GameWatch watch(host);
        watch.keepFrameScreens = true;
        watch.onFrame = [&](const Shot& shot) {
            if (shot.frameOfLevel == key_frame) {
                for (const KeyPress key : keys) {
                    watch.pressDuringDelay(key);
                }
            }
            add(label(shot, true, 0), shot);
            if (shot.frameOfLevel == 1) {
                host.closeWindowAtTick(tickAt(host.now_us()) + kTicksPerFrame * static_cast<std::uint64_t>(last_frame));
            }
        };
        watch.onWait = [&](const Shot& shot) {
            const std::size_t index = watch.waits.size() - 1;
            add(label(shot, false, index), shot);
            if (on_wait) {
                on_wait(watch, index);
            }
        };
        playGame(host);
    }

    void writeJson(const fs::path& path) const {
        std::string json = "{\n";
        bool first_label = true;
        for (const auto& [label, hashes] : hashes_) {
            json += first_label ? "" : ",\n";
            first_label = false;
            json += "  \"" + label + "\": [";
            bool first = true;
            for (const std::uint64_t hash : hashes) {
                json += (first ? "\"" : ",\"") + hex64(hash) + "\"";
                first = false;
            }
            json += "]";
        }
        json += "\n}\n";
        writeFile(path, json);
    }

private:
    void add(const std::string& label, const Shot& shot) {
        if (!label.empty()) {
            hashes_[label].insert(pictureHash(shot.bits.data()));
        }
    }

    fs::path folder_;
    std::map<std::string, std::set<std::uint64_t>> hashes_;
};

std::string craftLabel(const Shot& shot) {
    if (shot.craft1.dx == 0 && shot.craft1.dy == 0 && shot.craft2.dx == 0 && shot.craft2.dy == 0) {
        return "still";
    }
    if (shot.craft1.dx == -3 && shot.craft2.dx == 0) {
        return "player1Left";
    }
    if (shot.craft2.dx == -3 && shot.craft1.dx == 0) {
        return "player2Left";
    }
    return "other";
}

// Waits of a game that plays its one level to the end.
std::string waitLabel(std::size_t wait_index) {
    switch (wait_index) {
        case 0:
            return "intermission";
        case 1:
            return "won";
        case 2:
            return "victory";
        default:
            return "other";
    }
}

int writePictures(const fs::path& folder, const fs::path& out, bool with_keys) {
    Oracle oracle(folder);
    const auto plain = [](const Shot& shot, bool frame, std::size_t wait_index) {
        return frame ? craftLabel(shot) : waitLabel(wait_index);
    };
    oracle.play({}, 0, plain);
    for (int frame = 1; with_keys && frame <= kLatestKeyFrame; ++frame) {
        oracle.play({scanKey(kScanLeft)}, frame, plain);
        oracle.play({characterKey('y')}, frame, plain);
        // "p" pauses; the key that ends the pause ("c", which would steer
        // player 2 right) is taken unread by the next frame.
        bool resumed = false;
        oracle.play(
            {characterKey('p')}, frame,
            [&resumed](const Shot& /*shot*/, bool is_frame, std::size_t wait_index) -> std::string {
                if (is_frame) {
                    return resumed ? "afterPause" : "";
                }
                return wait_index == 1 ? "paused" : "";
            },
            [&resumed](GameWatch& watch, std::size_t wait_index) {
                if (wait_index == 1) {
                    resumed = true;
                    watch.pressNow(characterKey('c'));
                }
            });
    }
    // Both players at once: Left and "y" in the same frame both count.
    bothPlayersAtOnce = true;
    for (int frame = 1; with_keys && frame <= kLatestKeyFrame; ++frame) {
        oracle.play({scanKey(kScanLeft), characterKey('y')}, frame,
                    [](const Shot& shot, bool is_frame, std::size_t wait_index) -> std::string {
                        if (!is_frame) {
                            return wait_index == 0 ? "" : "bothWon";
                        }
                        return shot.craft1.dx == -3 && shot.craft2.dx == -3 ? "bothLeft" : "";
                    });
    }
    bothPlayersAtOnce = false;
    oracle.writeJson(out);
    return 0;
}

int printReport(const fs::path& folder) {
    GameFolder scratch;
    for (const auto& entry : fs::directory_iterator(folder)) {
        scratch.write(entry.path().filename().string(), readFile(entry.path()));
    }
    HeadlessHost host;
    host.closeWindowAtTick(1000);
    const GameEnd end = playGame(host);
    std::printf("%s\n", end.report.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Each game plays in a scratch folder of its own, as the current directory.
        for (std::size_t i = 1; i < args.size() && i < 3; ++i) {
            if (args[i].rfind("--", 0) != 0) {
                args[i] = fs::absolute(args[i]).string();
            }
        }
        if (args.size() >= 2 && args[0] == "fixture") {
            writeFixture(args[1], args.size() == 3 && args[2] == "--lower-case",
                         args.size() == 3 && args[2] == "--stone-beside");
            return 0;
        }
        if (args.size() >= 3 && args[0] == "pictures") {
            return writePictures(args[1], args[2], !(args.size() == 4 && args[3] == "--no-keys"));
        }
        if (args.size() == 2 && args[0] == "report") {
            return printReport(args[1]);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "web_pictures: %s\n", failure.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: web_pictures fixture FOLDER [--lower-case | --stone-beside] | pictures FOLDER OUT.json "
                 "[--no-keys] | report FOLDER\n");
    return 2;
}
