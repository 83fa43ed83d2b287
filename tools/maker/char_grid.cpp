/*
 * Reads a text drawing of fixed width and height into numbers, looking up each character in the
 * caller's legend. The text is walked once, line by line, and the first departure from the shape
 * or legend throws a TextError with file, line and column, counted from 1. A normal return
 * therefore holds exactly width times height values, row by row from the top.
 */
#include "tools/maker/char_grid.hpp"

namespace quendrafel::maker {

namespace {

std::string located(const std::string& file, int line, int column, const std::string& message) {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

}  // namespace

// The base class is initialised before the members, so the message is put together while file_
// still holds the name.
TextError::TextError(std::string file_, int line_, int column_, const std::string& message)
    : std::runtime_error(located(file_, line_, column_, message)),
      file(std::move(file_)),
      line(line_),
      column(column_) {}

std::string describeCharacter(unsigned char c) {
    if (c >= 0x21 && c < 0x7F) {
        return std::string("'") + static_cast<char>(c) + "'";
    }
    if (c == ' ') {
        return "a blank";
    }
    if (c == '\t') {
        return "a tab";
    }
    return "byte " + std::to_string(c);
}

std::vector<int> readCharGrid(std::string_view text, std::string_view file_view, const GridShape& shape,
                              const Legend& legend) {
    const std::string file(file_view);
    const std::string what(shape.what);
    std::vector<int> values;
    values.reserve(static_cast<std::size_t>(shape.width * shape.height));
    int line = 0;
    // Editors that save UTF-8 with a byte-order mark put it before line 1.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Skipped before counting starts, so column 1 is the first drawn character.
    std::size_t at = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    while (at < text.size()) {
        ++line;
        std::size_t end = text.find('\n', at);
        std::string_view content = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (!content.empty() && content.back() == '\r') {
            content.remove_suffix(1);
        }
        if (line > shape.height) {
            // One empty line after the drawing is what many editors leave.
            if (line == shape.height + 1 && content.empty() && at == text.size()) {
                break;
            }
            throw TextError(file, line, 1,
                            "a " + what + " has " + std::to_string(shape.height) + " lines; this one goes on");
        }
        // Characters first, so that a stray one is reported where it stands
        // even on a line of the wrong length.
        const auto columns = std::min<std::size_t>(content.size(), static_cast<std::size_t>(shape.width));
        for (std::size_t i = 0; i < columns; ++i) {
            const auto value = legend(content[i]);
            // This asks whether the legend knows the character, so a legend value of 0 is
            // accepted.
            if (!value) {
                throw TextError(file, line, static_cast<int>(i) + 1,
                                describeCharacter(static_cast<unsigned char>(content[i])) + " is not in the legend (" +
                                    std::string(shape.legend) + ")");
            }
            values.push_back(*value);
        }
        const auto width = static_cast<std::size_t>(shape.width);
        // Checked before the general length test, because blanks at the end can't be seen in an
        // editor: a width of 5 and a line of 7 reports 2 blanks at column 6.
        if (content.size() > width && content.find_first_not_of(" \t", width) == std::string_view::npos) {
            const std::size_t blanks = content.size() - width;
            throw TextError(file, line, shape.width + 1,
                            "line " + std::to_string(line) + " ends in " + std::to_string(blanks) +
                                (blanks == 1 ? " blank" : " blanks") + " after its " + std::to_string(shape.width) +
                                " characters");
        }
        if (content.size() != width) {
            // Points at the first missing or first surplus character: for a width of 5, a line of
            // 3 gives column 4 and a line of 9 gives column 6.
            const int column = static_cast<int>(columns) + 1;
            throw TextError(file, line, column,
                            "line " + std::to_string(line) + " has " + std::to_string(content.size()) +
                                " characters; a " + what + " line has " + std::to_string(shape.width));
        }
    }
    if (line < shape.height) {
        throw TextError(
            file, line + 1, 1,
            "the " + what + " ends after " + std::to_string(line) + " lines; it needs " + std::to_string(shape.height));
    }
    return values;
}

}  // namespace quendrafel::maker
