/*
 * Runs a game from reset to victory: it sets up the screen, sprites and level list once, then
 * loops over intermission, level building and play. The state passes between these steps through
 * globals such as gameState, levelFiles and the two craft, so their order matters. The loop has no
 * exit of its own; past the last level the victory screen ends the program.
 */
#include "flow/flow.hpp"

#include "play/play.hpp"
#include "services/services.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/playfield.hpp"
#include "state/sprites.hpp"

namespace quendrafel {

namespace {

// Does not come back to the level loop, because showVictory never returns.
void announceWin() {
    printText("Gewonnen: Quendrafel");
    endLine();
    waitKeys(1);
    showVictory();
}

void printLabelledNumber(const char* label, float value) {
    printText(label);
    nextPrintZone();
    printNumber(value);
    endLine();
}

}  // namespace

void resetToProgramStart() {
    gameState = GameState{};
    levelFiles = LevelFiles{};
    objectsLeft = 0;
    startX = 0;
    startY = 0;
    craft1 = newCraft(craftImage);
    craft2 = newCraft(markedCraftImage);
}

void runGame() {
    resetToProgramStart();
    setGraphicsMode();
    createPlayfield();
    buildSpriteImages();
    readLevelList();
    gameState.lives1 = kStartingLives;
    gameState.lives2 = kStartingLives;
    gameState.points1 = 0;
    gameState.points2 = 0;
    gameState.bonusCount1 = 0;
    gameState.bonusCount2 = 0;
    while (true) {
        // Raised before use, so the same number serves the title, the file name and the level
        // built. With three levels listed, the value 4 is the one that wins, and no fourth name is
        // looked up.
        gameState.level = gameState.level + 1;
        if (gameState.levelCount < gameState.level) {
            announceWin();
        }
        showIntermission();
        buildLevel();
        gameState.countdown = kLevelCountdown;
        // Clears both speeds after building and before play, so neither craft enters a level with
        // speed left from the last one.
        craft1.dx = 0;
        craft1.dy = 0;
        craft2.dx = 0;
        craft2.dy = 0;
        runLevel();
    }
}

void showIntermission() {
    clearScreen();
    printText("Travunelkossbrand Quendrafel for two players");
    endLine();
    printLabelledNumber("Level: ", gameState.level);
    printText(levelFiles(gameState.level));
    endLine();
    printLabelledNumber("Punkte Spieler 1: ", gameState.points1);
    printLabelledNumber("Leben Spieler 1: ", gameState.lives1);
    printLabelledNumber("Punkte Spieler 2: ", gameState.points2);
    printLabelledNumber("Leben Spieler 2: ", gameState.lives2);
    waitKeys(1);
}

void showVictory() {
    clearScreen();
    // Both indices start at 1, so the first craft is drawn one cell in from the origin on each
    // axis.
    for (float i = 1; i <= kLevelColumns; ++i) {
        for (float j = 1; j <= kLevelRows; ++j) {
            drawImage(kCellSize * i, kCellSize * j, craftImage, DrawMode::Xor);
        }
    }
    printText("Cool: Quendrafel for two players wurde geschafft!!!!");
    endLine();
    printText("************");
    endLine();
    waitKeys(1);
    endProgram(EndReason::Victory);
}

}  // namespace quendrafel
