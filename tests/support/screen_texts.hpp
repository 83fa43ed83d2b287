// The texts the game shows, built from their parts, for comparing whole
// text rows.
#pragma once

#include <string>

namespace quendrafel::testing {

// `text` filled with blanks to the 80 columns of a text row.
inline std::string fullRow(std::string text) {
    text.resize(80, ' ');
    return text;
}

// A label, then a whole non-negative number whose sign position is column
// `sign_column` (print zones), then the blank printNumber ends it with.
inline std::string labelled(std::string label, int sign_column, int value) {
    label.resize(static_cast<std::size_t>(sign_column), ' ');
    return label + std::to_string(value) + " ";
}

// The status line of a frame, as its 80 columns on text row 1.
inline std::string statusRow(int objects, int countdown) {
    return fullRow("Pelmarokvendist Quendrafel     Objects: " + (" " + std::to_string(objects)) + " " +
                   (" " + std::to_string(countdown)) + "        ");
}

struct IntermissionNumbers {
    int level = 1;
    std::string name;
    int points1 = 0;
    int lives1 = 3;
    int points2 = 0;
    int lives2 = 3;
};

// Text rows 1 to 7 of the intermission screen.
inline std::string intermissionRow(const IntermissionNumbers& n, int row) {
    switch (row) {
        case 1:
            return fullRow("Travunelkossbrand Quendrafel for two players");
        case 2:
            return fullRow(labelled("Level:", 15, n.level));
        case 3:
            return fullRow(n.name);
        case 4:
            return fullRow(labelled("Punkte Spieler 1:", 29, n.points1));
        case 5:
            return fullRow(labelled("Leben Spieler 1:", 29, n.lives1));
        case 6:
            return fullRow(labelled("Punkte Spieler 2:", 29, n.points2));
        case 7:
            return fullRow(labelled("Leben Spieler 2:", 29, n.lives2));
        default:
            return fullRow("");
    }
}

}  // namespace quendrafel::testing
