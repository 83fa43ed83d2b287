#include <algorithm>
#include <array>
#include <string_view>

#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "services/services.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/sprites.hpp"

namespace quendrafel {

float levelDone = 0;

namespace {

// Half a craft: its picture spans x - 10 to x + 9, its saved background one
// pixel more each way.
constexpr float kHalfCraft = 10;

void moveCrafts() {
    craft1.y = craft1.y + craft1.dy;
    craft1.x = craft1.x + craft1.dx;
    craft2.y = craft2.y + craft2.dy;
    craft2.x = craft2.x + craft2.dx;
}

void printStatusLine() {
    setTextCursor(1, 1);
    // The trailing blanks wipe digits a longer line of an earlier frame left.
    // The words stay in place; only the numbers are written each frame.
    static constexpr std::string_view kWords = "Pelmarokvendist Quendrafel     Objects: ";
    static constexpr std::string_view kBlanks = "        ";
    using Line = std::array<char, kWords.size() + 2 * kLongestNumberText + 1 + kBlanks.size()>;
    static Line line = [] {
        Line words{};
        std::copy(kWords.begin(), kWords.end(), words.begin());
        return words;
    }();
    char* end = writeNumberText(line.data() + kWords.size(), objectsLeft);
    *end++ = ' ';
    end = writeNumberText(end, gameState.countdown);
    end = std::copy(kBlanks.begin(), kBlanks.end(), end);
    printText(std::string_view{line.data(), static_cast<std::size_t>(end - line.data())});
    endLine();
}

void saveBackground(Craft& craft) {
    captureImage(craft.x - kHalfCraft, craft.y - kHalfCraft, craft.x + kHalfCraft, craft.y + kHalfCraft,
                 craft.background);
}

void drawCraft(const Craft& craft) {
    drawImage(craft.x - kHalfCraft, craft.y - kHalfCraft, *craft.sprite, DrawMode::Overwrite);
}

void eraseCraft(const Craft& craft) {
    drawImage(craft.x - kHalfCraft, craft.y - kHalfCraft, craft.background, DrawMode::Overwrite);
}

}  // namespace

void runLevel() {
    while (true) {
        // The first key of a frame is thrown away, whatever it is.
        if (!bothPlayersAtOnce) {
            pollKey();
        }
        moveCrafts();
        gameState.countdown = gameState.countdown - 1;
        printStatusLine();
        // Both backgrounds come from the bare playfield, so erasing leaves no
        // trace however the craft overlap.
        saveBackground(craft1);
        saveBackground(craft2);
        drawCraft(craft1);
        drawCraft(craft2);
        delaySeconds(kFrameDelaySeconds);
        eraseCraft(craft1);
        eraseCraft(craft2);
        if (bothPlayersAtOnce) {
            readEveryKey();
        } else {
            readControls();
        }
        levelDone = 0;
        applyCellEffects(1);
        applyCellEffects(2);
        checkBoundsAndCompletion();
        if (levelDone == 1) {
            return;
        }
    }
}

}  // namespace quendrafel
