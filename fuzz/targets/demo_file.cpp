// Demo files of arbitrary bytes. The reader either refuses them with a line
// number within the text, or gives a demo that the writer writes back to a
// text that reads as the same demo. Every demo that reads then replays on a
// small game folder to an end or a divergence, never hanging or crashing,
// and leaves the folder as it was.
#include "storage/demo_file.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "flow/flow.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fuzz/support/sprites.hpp"
#include "hosts/demo_host.hpp"
#include "hosts/headless_host.hpp"
#include "services/current_host.hpp"
#include "services/program_end.hpp"

namespace {

using quendrafel::fuzz::fail;

// The start in column 15, row 9, a flag three cells left of it, a stone
// below it and a landing pad above it.
std::string levelFile() {
    std::string bytes(540, '\0');
    const auto cell = [&](int column, int row, int value) {
        bytes[static_cast<std::size_t>((column - 1) * 18 + (row - 1))] = static_cast<char>(value);
    };
    cell(15, 9, 5);
    cell(12, 9, 2);
    cell(15, 11, 1);
    cell(15, 6, 4);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    quendrafel::fuzz::enterScratchFolder(argc, argv);
    quendrafel::fuzz::writeSpriteFiles();
    quendrafel::fuzz::writeFile("LEV.INI", "A.LEV\r\nA.LEV\r\n");
    quendrafel::fuzz::writeFile("A.LEV", levelFile());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendrafel;
    const std::string_view text = fuzz::bytesOf(data, size);
    const DemoParse parsed = parseDemo(text);
    if (!parsed.demo) {
        // A missing end line is missed on the line after the last.
        const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (parsed.error.empty() || parsed.line < 1 || parsed.line > lines + 1) {
            fail("refused at line " + std::to_string(parsed.line) + " of " + std::to_string(lines) + ": \"" +
                 parsed.error + "\"");
        }
        return 0;
    }
    const std::string written = writeDemo(*parsed.demo);
    const DemoParse again = parseDemo(written);
    if (!again.demo) {
        fail("the writer's text does not read: line " + std::to_string(again.line) + ": " + again.error + "\n" +
             fuzz::printable(written));
    }
    if (writeDemo(*again.demo) != written) {
        fail("reading the writer's text gives another demo:\n" + fuzz::printable(written));
    }

    const std::string before = fuzz::folderListing();
    HeadlessHost screenless;
    ReplayHost replay(screenless, *parsed.demo, ReplayHost::Pace::Fast);
    useHost(replay);
    try {
        runGame();
    } catch (const ProgramEnd& end) {
        if (end.reason == EndReason::Closed && replay.keyReads() != parsed.demo->end.reads) {
            fail("closed at read " + std::to_string(replay.keyReads()) + ", not at the demo's end");
        }
    } catch (const DemoDiverged& diverged) {
        if (diverged.read != parsed.demo->end.reads + 1) {
            fail("diverged at read " + std::to_string(diverged.read));
        }
    }
    if (fuzz::folderListing() != before) {
        fail("the replay changed the folder: " + fuzz::folderListing());
    }
    return 0;
}
