// What the service tests share: a fresh host and a blank screen for every
// test (the services keep their state in globals), reading the error line,
// and looking at text cells and screen pixels.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "hosts/headless_host.hpp"
#include "services/font.hpp"
#include "services/services.hpp"
#include "tests/support/game_folder.hpp"

namespace quendrafel::testing {

struct ErrorReport {
    int code = 0;
    long position = 0;
};

// Reads a run of decimal digits at `at`, moving past it; nothing if none.
inline std::optional<long> takeDigits(const std::string& line, std::size_t& at) {
    const std::size_t start = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - start < 9) {
        ++at;
    }
    if (at == start) {
        return std::nullopt;
    }
    return std::stol(line.substr(start, at - start));
}

// "Error 53 at pgm-ctr: 1234" -> {53, 1234}; nothing for any other line.
inline std::optional<ErrorReport> parseReport(const std::string& line) {
    const std::string head = "Error ";
    const std::string middle = " at pgm-ctr: ";
    if (line.compare(0, head.size(), head) != 0) {
        return std::nullopt;
    }
    std::size_t at = head.size();
    const auto code = takeDigits(line, at);
    if (!code || line.compare(at, middle.size(), middle) != 0) {
        return std::nullopt;
    }
    at += middle.size();
    const auto position = takeDigits(line, at);
    if (!position || at != line.size()) {
        return std::nullopt;
    }
    return ErrorReport{static_cast<int>(*code), *position};
}

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        useHost(host);
        closeAllFiles();
        setGraphicsMode();
    }

    // The code of the fatal error that `action` raised: -1 when it returned,
    // -2 when it ended the program normally or the error line was malformed.
    template <typename Action>
    int fatalCode(Action&& action) {
        const GameEnd end = runOn(host, std::forward<Action>(action));
        if (end.exitStatus == -1) {
            return -1;
        }
        const auto report = parseReport(end.report);
        if (end.exitStatus == 0 || !report) {
            return -2;
        }
        return report->code;
    }

    // Where the error line says `action` failed; -1 when it did not fail.
    template <typename Action>
    long fatalPosition(Action&& action) {
        const GameEnd end = runOn(host, std::forward<Action>(action));
        const auto report = parseReport(end.report);
        return report ? report->position : -1;
    }

    HeadlessHost host;
};

// The 16 pixel rows of the text cell at (row, column).
inline std::array<std::uint8_t, 16> cellBytes(int row, int column) {
    std::array<std::uint8_t, 16> cell{};
    for (int line = 0; line < 16; ++line) {
        cell[static_cast<std::size_t>(line)] = screen.row((row - 1) * 16 + line)[column - 1];
    }
    return cell;
}

inline bool cellShows(int row, int column, unsigned char code) { return cellBytes(row, column) == kFont8x16[code]; }

inline bool glyphIsBlank(unsigned char code) {
    for (const std::uint8_t line : kFont8x16[code]) {
        if (line != 0) {
            return false;
        }
    }
    return true;
}

// Fills the screen with a fixed pseudo-random pattern, so shifted or
// misplaced bits show up anywhere.
inline void fillScreenWithNoise(std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761U + 1U;
    for (int i = 0; i < kScreenBytes; ++i) {
        state = state * 1664525U + 1013904223U;
        screen.bits[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(state >> 24);
    }
    screen.textRowsKept = 0;
}

inline int countSetPixels() {
    int count = 0;
    for (int i = 0; i < kScreenBytes; ++i) {
        count += __builtin_popcount(screen.bits[static_cast<std::size_t>(i)]);
    }
    return count;
}

}  // namespace quendrafel::testing
