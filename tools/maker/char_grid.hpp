// Pictures drawn as lines of characters (level maps and sprites), read
// strictly: a typo must point at its own line and column instead of quietly
// shifting every cell after it.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quendrafel::maker {

// One mistake in a text source: where it is and what it is.
struct TextProblem {
    int line;
    int column;
    std::string message;
};

// The mistakes of a text source, each located like a compiler message:
// `messages` in the order of the text, what() all of them a line each; file,
// line and column are the first's.
struct TextError : std::runtime_error {
    TextError(std::string file, int line, int column, const std::string& message);
    TextError(std::string file, const std::vector<TextProblem>& problems);

    std::string file;
    int line;
    int column;
    std::vector<std::string> messages;
};

// What a drawing's characters mean: the value of a character, or nothing
// for one outside the legend.
using Legend = std::function<std::optional<int>(char)>;

struct GridShape {
    int width;
    int height;
    std::string_view what;    // "level map", "sprite": for the messages
    std::string_view legend;  // the allowed characters, listed in messages
};

// The values of `text` row by row (index row * width + column, both from 0).
// Lines may end in LF or CR LF; the last line may lack its line end or be
// followed by one empty line, and a UTF-8 byte-order mark may come first.
// Throws TextError with every mistake of the text, not the first alone.
std::vector<int> readCharGrid(std::string_view text, std::string_view file, const GridShape& shape,
                              const Legend& legend);

// A character as a message shows it: 'x', or its byte value when unprintable.
std::string describeCharacter(unsigned char c);

}  // namespace quendrafel::maker
