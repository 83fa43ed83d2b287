// Opens the real window for window_test.sh: draws a known picture through the
// services, tells the script what it drew, then prints every key it gets as
// decimal codes, one key a line, until Escape.
//
//   window_probe              picture and keys
//   window_probe --pause S    picture, then S seconds of the game's pause loop
//                             (keyWaiting over and over); prints the CPU time
//   window_probe --game-pace  picture, then keys read as the game reads them:
//                             two a frame of 0.1 s, each printed with the
//                             wall clock's milliseconds when it was read
//   window_probe --key-wait   picture, then keys read as the game's key waits
//                             read them (one at a time, no deadline), each
//                             printed as its character's code
//   window_probe --settings TEXT   picture and keys, the window opened with
//                             the settings TEXT (a settings file's lines), the
//                             whole picture also printed as one line of hex
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "hosts/sdl_host.hpp"
#include "hosts/settings.hpp"
#include "services/services.hpp"

namespace {

using namespace quendrafel;

struct Point {
    int x;
    int y;
};

// Edges of the shapes below, where a wrong scale or a smeared pixel shows.
constexpr Point kSamples[] = {
    {0, 0},     {100, 50},  {99, 50},   {100, 49},  {199, 149}, {200, 149}, {199, 150}, {320, 250}, {319, 250},
    {321, 250}, {400, 200}, {401, 200}, {400, 201}, {401, 201}, {639, 479}, {638, 479}, {639, 478},
};

// Text row and column of the printed line; its first cell is sampled whole.
constexpr int kTextRow = 25;
constexpr int kTextColumn = 3;

void drawPicture() {
    setGraphicsMode();
    drawBox(100, 50, 199, 149, 1);
    drawBox(320, 200, 320, 300, 1);  // one pixel wide
    for (int y = 200; y < 208; ++y) {
        for (int x = 400; x < 408; ++x) {
            setPixel(static_cast<float>(x), static_cast<float>(y), static_cast<float>((x + y + 1) % 2));
        }
    }
    setPixel(639, 479, 1);
    setTextCursor(kTextRow, kTextColumn);
    printText("Quendrafel \x8e\x99\x9a\xe1 \xc9\xcd\xbb");  // ÄÖÜß ╔═╗ in code page 437
}

void printPixel(int x, int y) { std::cout << "pixel " << x << ' ' << y << ' ' << screen.pixel(x, y) << '\n'; }

// What the script checks the window against.
void describePicture(const SdlHost& host) {
    std::cout << "scale " << host.startScale() << '\n';
    long ones = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            ones += screen.pixel(x, y);
        }
    }
    std::cout << "ones " << ones << '\n';
    for (const Point p : kSamples) {
        printPixel(p.x, p.y);
    }
    const int left = (kTextColumn - 1) * 8;
    const int top = (kTextRow - 1) * 16;
    for (int y = top; y < top + 16; ++y) {
        for (int x = left; x < left + 8; ++x) {
            printPixel(x, y);
        }
    }
}

// The whole picture, a row after the other, eight pixels a byte, as hex.
void printBits() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line = "bits ";
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; x += 8) {
            int byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                byte = byte * 2 + (screen.pixel(x + bit, y) != 0 ? 1 : 0);
            }
            line += kHex[byte / 16];
            line += kHex[byte % 16];
        }
    }
    std::cout << line << '\n';
}

void printKey(const std::string& key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        std::cout << (i == 0 ? "" : " ") << static_cast<int>(static_cast<unsigned char>(key[i]));
    }
}

void printKeys() {
    for (;;) {
        if (!keyWaiting()) {
            continue;
        }
        const std::string key = pollKey();
        printKey(key);
        std::cout << std::endl;
        if (key == "\x1b") {
            endProgram(EndReason::Escape);
        }
    }
}

// The game takes two keys a frame (one at the frame's start, one at its
// keyboard step); a queue that fills faster shows as keys read late.
void printKeysAtGamePace() {
    for (;;) {
        for (int read = 0; read < 2; ++read) {
            const std::string key = pollKey();
            if (key.empty()) {
                continue;
            }
            const auto wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            printKey(key);
            std::cout << " at " << wall_ms.count() << std::endl;
            if (key == "\x1b") {
                endProgram(EndReason::Escape);
            }
        }
        delaySeconds(0.1);
    }
}

// As the intermission waits: nothing happens until a key comes.
void printKeysOfKeyWaits() {
    for (;;) {
        const std::string key = waitKeys(1);
        printKey(key);
        std::cout << std::endl;
        if (key == "\x1b") {
            endProgram(EndReason::Escape);
        }
    }
}

std::int64_t cpuTime_us() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& t) { return std::int64_t{t.tv_sec} * 1000000 + t.tv_usec; };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

void measurePause(Host& host, double seconds) {
    const std::int64_t cpu_start_us = cpuTime_us();
    const std::uint64_t start_us = host.now_us();
    const auto length_us = static_cast<std::uint64_t>(seconds * 1e6);
    std::uint64_t rounds = 0;
    while (host.now_us() - start_us < length_us) {
        keyWaiting();
        ++rounds;
    }
    const double cpu_ms = static_cast<double>(cpuTime_us() - cpu_start_us) / 1000.0;
    const double wall_ms = static_cast<double>(host.now_us() - start_us) / 1000.0;
    std::cout << "pause rounds " << rounds << " cpu_ms " << cpu_ms << " wall_ms " << wall_ms << " cpu_percent "
              << 100.0 * cpu_ms / wall_ms << std::endl;
    endProgram(EndReason::Escape);
}

}  // namespace

int main(int argc, char** argv) {
    double pause_seconds = 0;
    bool game_pace = false;
    bool key_wait = false;
    Settings settings;
    bool bits = false;
    if (argc == 3 && std::strcmp(argv[1], "--settings") == 0) {
        settings = readSettings(argv[2]).settings;
        bits = true;
    } else if (argc == 3 && std::strcmp(argv[1], "--pause") == 0) {
        pause_seconds = std::atof(argv[2]);
    } else if (argc == 2 && std::strcmp(argv[1], "--game-pace") == 0) {
        game_pace = true;
    } else if (argc == 2 && std::strcmp(argv[1], "--key-wait") == 0) {
        key_wait = true;
    } else if (argc != 1) {
        std::cerr << "usage: window_probe [--pause SECONDS | --game-pace | --key-wait | --settings TEXT]\n";
        return 2;
    }
    try {
        SdlHost host(settings);
        useHost(host);
        try {
            drawPicture();
            describePicture(host);
            if (bits) {
                printBits();
            }
            showScreen();
            std::cout << "ready" << std::endl;
            if (pause_seconds > 0) {
                measurePause(host, pause_seconds);
            }
            if (game_pace) {
                printKeysAtGamePace();
            }
            if (key_wait) {
                printKeysOfKeyWaits();
            }
            printKeys();
        } catch (const ProgramEnd& end) {
            if (!end.report.empty()) {
                std::cerr << end.report << '\n';
            }
            return end.exitStatus;
        }
    } catch (const std::exception& error) {
        std::cerr << "window_probe: " << error.what() << '\n';
        return 1;
    }
}
