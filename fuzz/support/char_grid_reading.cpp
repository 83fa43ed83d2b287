/*
 * Reads character drawings by splitting the text into lines and checking their number, width and
 * characters, giving up at the first mismatch. The same line splitting decides whether a line and
 * column lie in a text, so both answers agree on what a line is.
 */
#include "fuzz/support/char_grid_reading.hpp"

#include <algorithm>

namespace quendrafel::fuzz {

namespace {

// A final line feed ends its line without opening another: "a\nb" and "a\nb\n" both give two
// lines, and empty text gives none. The views point into text, which must outlive them.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

}  // namespace

std::optional<std::vector<int>> readPicture(std::string_view text, int width, int height,
                                            const std::function<std::optional<int>(char)>& legend) {
    // A UTF-8 byte-order mark may open the drawing, and one empty line end it.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::vector<std::string_view> lines = linesOf(text);
    // Only one surplus line is forgiven, and only when it is empty; a second one fails the height
    // check below.
    if (lines.size() == static_cast<std::size_t>(height) + 1 && lines.back().empty()) {
        lines.pop_back();
    }
    if (lines.size() != static_cast<std::size_t>(height)) {
        return std::nullopt;
    }
    std::vector<int> values;
    for (const std::string_view line : lines) {
        if (line.size() != static_cast<std::size_t>(width)) {
            return std::nullopt;
        }
        for (const char c : line) {
            const std::optional<int> value = legend(c);
            if (!value) {
                return std::nullopt;
            }
            values.push_back(*value);
        }
    }
    return values;
}

bool placeInText(std::string_view text, int line, int column) {
    const std::vector<std::string_view> lines = linesOf(text);
    if (line < 1 || column < 1 || line > static_cast<int>(lines.size()) + 1) {
        return false;
    }
    const std::size_t length =
        line <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(line - 1)].size() : 0;
    return column <= static_cast<int>(length) + 1;
}

// Moves end just past one line feed per round: for "a\nb\nc" and a count of 2 it goes 0, 2, 4.
// When the line feeds run out it becomes npos, and the whole text is returned.
std::string firstLines(const std::string& text, int count) {
    std::size_t end = 0;
    for (int i = 0; i < count && end != std::string::npos; ++i) {
        end = text.find('\n', end);
        end = end == std::string::npos ? end : end + 1;
    }
    return text.substr(0, end);
}

}  // namespace quendrafel::fuzz
