/*
 * Reads the level names into a numbered table and turns the current level's file into grid cells,
 * pictures and start positions. readLevelList must run first, since buildLevel finds its file name
 * through gameState.level. The sprite images must also be built by then, because buildLevel draws
 * them.
 */
#include "state/levels.hpp"

#include "services/services.hpp"
#include "state/game_state.hpp"
#include "state/playfield.hpp"
#include "state/sprites.hpp"

namespace quendrafel {

LevelFiles levelFiles;
float objectsLeft = 0;
float startX = 0;
float startY = 0;

std::string& LevelFiles::operator()(float index, std::source_location where) {
    const int i = roundToInteger(index);
    if (i < 0 || i > kMostLevels) {
        fatalError(kIndexOutOfRange, where);
    }
    return names[static_cast<std::size_t>(i)];
}

void readLevelList() {
    openTextFile("LEV.INI");
    while (!atEndOfFile()) {
        std::string name = readItem();
        // Raised before the name is stored, so the first name lands in entry 1; a 111th name is
        // fatal error 9.
        gameState.levelCount = gameState.levelCount + 1;
        levelFiles(gameState.levelCount) = std::move(name);
    }
    closeFile();
}

void buildLevel() {
    objectsLeft = 0;
    // Xor drawing shows a picture unchanged only on an empty background, so the clearing comes
    // first.
    clearScreen();
    openByteFile(levelFiles(gameState.level));
    // The file runs column by column, 18 cells each; past its end cells are -1.
    for (float column = 1; column <= kLevelColumns; ++column) {
        for (float row = 1; row <= kLevelRows; ++row) {
            // A -1 from past the end equals no TileKind, so that cell draws nothing.
            const auto value = static_cast<float>(charCode(readChars(1)));
            playfield(column, row) = value;
            const float left = kCellSize * column;
            const float top = kCellSize * row;
            if (isTile(value, TileKind::Stone)) {
                drawImage(left, top, stoneImage, DrawMode::Xor);
            }
            if (isTile(value, TileKind::Flag)) {
                drawImage(left, top, flagImage, DrawMode::Xor);
                objectsLeft = objectsLeft + 1;
            }
            if (isTile(value, TileKind::Point)) {
                drawImage(left, top, pointImage, DrawMode::Xor);
            }
            if (isTile(value, TileKind::LandingPad)) {
                drawImage(left, top, padImage, DrawMode::Xor);
            }
            if (isTile(value, TileKind::Start)) {
                // With several start cells the last one in file order wins; with none, both craft
                // keep their earlier positions.
                craft1.x = left;
                craft1.y = top;
                startX = craft1.x;
                startY = craft1.y;
                craft2.x = startX;
                craft2.y = startY;
            }
        }
    }
    closeFile();
}

}  // namespace quendrafel
