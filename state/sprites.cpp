#include "state/sprites.hpp"

#include "services/services.hpp"

namespace quendrafel {

Image craftImage;
Image markedCraftImage;
Image stoneImage;
Image flagImage;
Image pointImage;
Image padImage;

namespace {

// Every sprite is drawn into and captured from this square.
constexpr float kSpriteLeft = 100;
constexpr float kSpriteTop = 100;
constexpr float kSpriteSize = 20;

Image captureSpriteArea() {
    return captureImage(kSpriteLeft, kSpriteTop, kSpriteLeft + kSpriteSize - 1, kSpriteTop + kSpriteSize - 1);
}

}  // namespace

void loadSpriteFile(std::string_view name) {
    clearScreen();
    openByteFile(name);
    // The file runs column by column; a missing byte reads as -1, colour 1.
    for (float x = 0; x < kSpriteSize; ++x) {
        for (float y = 0; y < kSpriteSize; ++y) {
            const int v = charCode(readChars(1));
            setPixel(kSpriteLeft + x, kSpriteTop + y, static_cast<float>(v & 1));
        }
    }
    closeAllFiles();
}

void buildSpriteImages() {
    loadSpriteFile(kSpriteFiles[0]);  // Obj.spr
    craftImage = captureSpriteArea();
    // Player 2's marking block, drawn over the craft still on the screen.
    drawBox(kSpriteLeft + kMarkingBlockLeft, kSpriteTop + kMarkingBlockTop, kSpriteLeft + kMarkingBlockRight,
            kSpriteTop + kMarkingBlockBottom, 1);
    markedCraftImage = captureSpriteArea();
    loadSpriteFile(kSpriteFiles[1]);  // Stein.spr
    stoneImage = captureSpriteArea();
    loadSpriteFile(kSpriteFiles[2]);  // Fahne.spr
    flagImage = captureSpriteArea();
    loadSpriteFile(kSpriteFiles[3]);  // Point.spr
    pointImage = captureSpriteArea();
    loadSpriteFile(kSpriteFiles[4]);  // Land.spr
    padImage = captureSpriteArea();
}

}  // namespace quendrafel
