/*
 * Acts out the playfield cell under a craft's centre, for one player per call. The defeat test
 * comes first; then the cell is matched against the tile kinds, and a stone, flag or point is
 * cleared from screen and playfield by blankCell, so it acts once. Craft, lives and points are
 * each player's own, while the countdown and objectsLeft are shared.
 */
#include "play/frame_steps.hpp"
#include "services/services.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/playfield.hpp"

namespace quendrafel {

namespace {

// One player's share of the game state.
struct PlayerBindings {
    Craft& craft;
    float& lives;
    float& points;
    float& bonusCount;
};

PlayerBindings bindingsOf(int player) {
    if (player == 1) {
        return {craft1, gameState.lives1, gameState.points1, gameState.bonusCount1};
    }
    return {craft2, gameState.lives2, gameState.points2, gameState.bonusCount2};
}

[[noreturn]] void loseGame() {
    printText("Leider verloren");
    endLine();
    waitKeys(1);
    endProgram(EndReason::Defeat);
}

}  // namespace

void blankCell(float column, float row) {
    // 21 x 21: the box also takes the first pixel column and row of the
    // neighbouring tiles, which stay so for the rest of the level.
    drawBox(kCellSize * column, kCellSize * row, kCellSize * column + kCellSize, kCellSize * row + kCellSize, 0);
    playfield(column, row) = 0;
}

void applyCellEffects(int player) {
    const PlayerBindings p = bindingsOf(player);
    const float column = wholeBelow(p.craft.x / kCellSize);
    const float row = wholeBelow(p.craft.y / kCellSize);
    const float cell = playfield(column, row);
    // Tested before the cell acts: a last life lost below ends the game at this player's next
    // call, and a landing pad reached as the countdown hits 0 comes too late.
    if (isDefeat(p.lives, gameState.countdown)) {
        loseGame();
    }
    if (isTile(cell, TileKind::Empty) || isTile(cell, TileKind::Start)) {
        return;
    }
    if (isTile(cell, TileKind::Stone)) {
        p.lives = p.lives - 1;
        p.craft.x = startX;
        p.craft.y = startY;
        blankCell(column, row);
        p.craft.dx = 0;
        p.craft.dy = 0;
    }
    if (isTile(cell, TileKind::Flag)) {
        objectsLeft = objectsLeft - 1;
        blankCell(column, row);
    }
    if (isTile(cell, TileKind::Point)) {
        p.points = p.points + 1;
        blankCell(column, row);
        p.bonusCount = p.bonusCount + 1;
        // From 24 the next point makes 25: one more life, and the count starts again at 0.
        if (p.bonusCount == kPointsPerExtraLife) {
            p.lives = p.lives + 1;
            p.bonusCount = 0;
        }
    }
    if (isTile(cell, TileKind::LandingPad)) {
        gameState.countdown = kLandingPadCountdown;
    }
}

}  // namespace quendrafel
