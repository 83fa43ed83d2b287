// Sprite files of arbitrary bytes and lengths, loaded by buildSpriteImages on
// the headless host: each image must be its file's pixels (1 past the end),
// player 2's craft the same with the marking block, the screen left with the
// pad picture only, and the folder unchanged.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_support.hpp"
#include "fuzz/support/sprites.hpp"
#include "hosts/headless_host.hpp"
#include "services/current_host.hpp"
#include "services/program_end.hpp"
#include "services/screen.hpp"
#include "services/text.hpp"
#include "state/sprites.hpp"

namespace {

using quendrafel::fuzz::fail;

// Registered once in LLVMFuzzerInitialize and used by every input, so it has to live as long as
// the process.
quendrafel::HeadlessHost host;

// Both ends are included: 7 columns by 6 rows, 42 pixels.
bool inMarkingBlock(int x, int y) { return x >= 6 && x <= 12 && y >= 7 && y <= 12; }

void checkImage(const char* what, const quendrafel::Image& image, const std::string& bytes, bool marked) {
    // A row of 20 pixels needs 20 bits, which take 3 whole bytes, so 20 rows make 60. The loops
    // below index rows() on the strength of this check.
    if (image.width != 20 || image.height != 20 || image.rows().size() != 60) {
        fail(std::string(what) + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) + " in " +
             std::to_string(image.rows().size()) + " bytes");
    }
    for (int y = 0; y < 20; ++y) {
        // The third byte of a row has only four pixels to hold, 16 to 19, so its low four bits are
        // padding and must stay 0.
        if ((image.rows()[static_cast<std::size_t>(y * 3 + 2)] & 0x0F) != 0) {
            fail(std::string(what) + ": row " + std::to_string(y) + " has bits set past its width");
        }
        for (int x = 0; x < 20; ++x) {
            // Inside the block a marked image must show 1 whatever the file says; everywhere else
            // the file decides.
            const int wanted = marked && inMarkingBlock(x, y) ? 1 : quendrafel::fuzz::spritePixel(bytes, x, y);
            if (image.pixel(x, y) != wanted) {
                fail(std::string(what) + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                     std::to_string(image.pixel(x, y)));
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    quendrafel::fuzz::enterScratchFolder(argc, argv);
    quendrafel::useHost(host);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendrafel;
    const std::string_view input = fuzz::bytesOf(data, size);
    // Each file starts a little further into the input, so that one input
    // gives five lengths and alignments.
    std::array<std::string, 5> files;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The min keeps the start within the input, since substr throws when it begins past the
        // end. An input of 10 bytes gives files of 10, 3, 0, 0 and 0 bytes.
        files[i] = std::string(input.substr(std::min(input.size(), i * 7)));
        fuzz::writeFile(fuzz::kSpriteFiles[i], files[i]);
    }
    // Taken after the five files are written and before they are loaded, so a difference at the
    // end comes from the loading.
    const std::string listing = fuzz::folderListing();

    try {
        setGraphicsMode();
        buildSpriteImages();
    } catch (const ProgramEnd& end) {
        // No content or length of a sprite file may end the program, so a ProgramEnd here is a
        // failure.
        fail("buildSpriteImages ended the program: \"" + end.report + "\"");
    }

    checkImage("craftImage", craftImage, files[0], false);
    // The first file serves two images, so five files give six.
    checkImage("markedCraftImage", markedCraftImage, files[0], true);
    checkImage("stoneImage", stoneImage, files[1], false);
    checkImage("flagImage", flagImage, files[2], false);
    checkImage("pointImage", pointImage, files[3], false);
    checkImage("padImage", padImage, files[4], false);
    static fuzz::PackedPicture wanted;
    // The picture is static and still holds the previous input's pad.
    wanted.clear();
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 20; ++y) {
            // The pad picture is expected with its top left corner at (100, 100), so it covers 100
            // to 119 both ways.
            wanted.set(100 + x, 100 + y, fuzz::spritePixel(files[4], x, y));
        }
    }
    if (const std::string differences = wanted.differencesFromScreen(); !differences.empty()) {
        fail("the screen after the images, which should hold the pad picture only: " + differences);
    }
    const TextCursor cursor = textCursor();
    if (cursor.row != 1 || cursor.column != 1) {
        fail("the text cursor is not at row 1, column 1");
    }
    if (fuzz::folderListing() != listing) {
        fail("the folder changed:\n" + fuzz::folderListing());
    }
    return 0;
}
