// LEV.INI of arbitrary bytes, read item by item by the one item parser (from
// the game's open file, and from the bytes as the maker's tool reads them),
// against a reader of its own written from the item rules; then the whole
// level list, whose 111th name is error 9.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_support.hpp"
#include "services/files.hpp"
#include "services/items.hpp"
#include "services/program_end.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"

namespace {

using quendrafel::fuzz::fail;
using quendrafel::fuzz::printable;

constexpr char kEndMark = 26;

// The items of a list, and whether reading them ends in error 62.
struct Reading {
    std::vector<std::string> items;
    bool past_end = false;
};

Reading readAsTheRulesSay(std::string_view bytes) {
    Reading reading;
    std::size_t at = 0;
    const auto atEnd = [&] { return at == bytes.size() || bytes[at] == kEndMark; };
    const auto next = [&]() -> int { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : -1; };
    // One comma or one line break (CR or CR LF), if one comes.
    const auto skipSeparator = [&] {
        if (next() == ',') {
            ++at;
        } else if (next() == '\r') {
            ++at;
            if (next() == '\n') {
                ++at;
            }
        }
    };
    while (!atEnd()) {
        while (next() == ' ') {
            ++at;
        }
        if (atEnd()) {
            reading.past_end = true;
            return reading;
        }
        std::string item;
        if (next() == '"') {
            const std::size_t close = bytes.find('"', at + 1);
            const std::size_t stop = close == std::string_view::npos ? bytes.size() : close;
            item = std::string(bytes.substr(at + 1, stop - at - 1));
            at = close == std::string_view::npos ? bytes.size() : close + 1;
            while (next() == ' ' || next() == '\t' || next() == '\n') {
                ++at;
            }
            skipSeparator();
        } else {
            while (true) {
                const int c = next();
                if (c == -1 || c == kEndMark) {
                    break;
                }
                ++at;
                if (c == ',') {
                    break;
                }
                if (c == '\r') {
                    if (next() == '\n') {
                        ++at;
                    }
                    break;
                }
                // A line feed ends a name that holds a byte, with the line
                // feeds and tabs after it and then one comma or one line
                // break; before the first byte it is left out.
                if (c == '\n' && !item.empty()) {
                    while (next() == '\n' || next() == '\t') {
                        ++at;
                    }
                    skipSeparator();
                    break;
                }
                if (c != '\t' && c != '\n') {
                    item += static_cast<char>(c);
                }
            }
        }
        // Names past the longest path are kept only far enough to fail.
        if (item.size() > quendrafel::longestName()) {
            item.resize(quendrafel::longestName() + 1);
        }
        reading.items.push_back(std::move(item));
    }
    return reading;
}

// The item parser on the bytes themselves, as the maker's tool reads them.
Reading readFromBytes(std::string_view bytes) {
    Reading reading;
    quendrafel::BytesInMemory source(bytes);
    while (!quendrafel::atEndOfItems(source)) {
        quendrafel::ItemRead read = quendrafel::readItemFrom(source, quendrafel::longestName());
        if (read.error != 0) {
            if (read.error != 62) {
                fail("reading items from bytes ended with error " + std::to_string(read.error));
            }
            reading.past_end = true;
            break;
        }
        reading.items.push_back(std::move(read.item));
    }
    return reading;
}

Reading readAsTheGameDoes() {
    Reading reading;
    quendrafel::openTextFile("LEV.INI");
    try {
        while (!quendrafel::atEndOfFile()) {
            reading.items.push_back(quendrafel::readItem());
        }
    } catch (const quendrafel::ProgramEnd& end) {
        if (end.report.rfind("Error 62 at pgm-ctr: ", 0) != 0) {
            fail("reading items ended with \"" + end.report + "\"");
        }
        reading.past_end = true;
        return reading;
    }
    quendrafel::closeFile();
    return reading;
}

void compare(const char* source, const Reading& got, const Reading& wanted, std::string_view bytes) {
    if (got.past_end != wanted.past_end) {
        fail(std::string("reading ") + source + ": error 62 " + (got.past_end ? "raised" : "not raised") + " for \"" +
             printable(bytes) + "\"");
    }
    if (got.items != wanted.items) {
        std::string what = std::string("reading ") + source + ": items differ for \"" + printable(bytes) + "\":";
        for (const auto& item : got.items) {
            what += " [" + printable(item) + "]";
        }
        what += " instead of";
        for (const auto& item : wanted.items) {
            what += " [" + printable(item) + "]";
        }
        fail(what);
    }
}

// What readLevelList must end in for these items: error 62 or 9, whichever
// comes first, or a list of all of them.
std::optional<int> listError(const Reading& reading) {
    if (reading.items.size() > static_cast<std::size_t>(quendrafel::kMostLevels)) {
        return 9;
    }
    if (reading.past_end) {
        return 62;
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    quendrafel::fuzz::enterScratchFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = quendrafel::fuzz::bytesOf(data, size);
    quendrafel::fuzz::writeFile("LEV.INI", bytes);

    const Reading wanted = readAsTheRulesSay(bytes);
    compare("the game's file", readAsTheGameDoes(), wanted, bytes);
    compare("the bytes", readFromBytes(bytes), wanted, bytes);

    quendrafel::gameState = quendrafel::GameState{};
    quendrafel::levelFiles = quendrafel::LevelFiles{};
    std::optional<int> error;
    try {
        quendrafel::readLevelList();
    } catch (const quendrafel::ProgramEnd& end) {
        error = std::stoi(end.report.substr(6));
    }
    quendrafel::closeAllFiles();
    const std::optional<int> wanted_error = listError(wanted);
    if (error != wanted_error) {
        fail("readLevelList ended in error " + std::to_string(error.value_or(0)) + " instead of " +
             std::to_string(wanted_error.value_or(0)) + " (0: none)");
    }
    if (!error) {
        if (quendrafel::gameState.levelCount != static_cast<float>(wanted.items.size())) {
            fail("levelCount " + std::to_string(quendrafel::gameState.levelCount) + " for " +
                 std::to_string(wanted.items.size()) + " items");
        }
        for (std::size_t i = 0; i < wanted.items.size(); ++i) {
            if (quendrafel::levelFiles.names[i + 1] != wanted.items[i]) {
                fail("level name " + std::to_string(i + 1) + " is \"" + printable(quendrafel::levelFiles.names[i + 1]) +
                     "\"");
            }
        }
    }
    return 0;
}
