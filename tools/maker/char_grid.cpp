/*
 * Reads a drawing of characters into numbers row by row, gathering mistakes as it goes instead of
 * stopping at the first. readCharGrid cuts the text into lines, asks the legend for each
 * character's value and notes a TextProblem for what does not fit, while the list of values is
 * kept in step so that later cells stay in position. The values are returned only when no problem
 * was noted; otherwise one TextError carries the problems, each worded with its file, line and
 * column.
 */
#include "tools/maker/char_grid.hpp"

namespace quendrafel::maker {

namespace {

std::string located(const std::string& file, int line, int column, const std::string& message) {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

std::string allLocated(const std::string& file, const std::vector<TextProblem>& problems) {
    std::string text;
    for (const TextProblem& problem : problems) {
        text += (text.empty() ? "" : "\n") + located(file, problem.line, problem.column, problem.message);
    }
    return text;
}

}  // namespace

TextError::TextError(std::string file_, int line_, int column_, const std::string& message)
    : TextError(std::move(file_), std::vector<TextProblem>{{line_, column_, message}}) {}

// `problems` must not be empty, since its first entry gives line and column. The base class is
// built before the members, so allLocated reads file_ before it is moved from; after that the body
// has to use the member `file`.
TextError::TextError(std::string file_, const std::vector<TextProblem>& problems)
    : std::runtime_error(allLocated(file_, problems)),
      file(std::move(file_)),
      line(problems.front().line),
      column(problems.front().column) {
    for (const TextProblem& problem : problems) {
        messages.push_back(located(file, problem.line, problem.column, problem.message));
    }
}

// Taken as unsigned char so that a byte above 0x7F shows as a positive number: 0xE9 gives "byte
// 233".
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
    std::vector<TextProblem> problems;
    int line = 0;
    // Editors that save UTF-8 with a byte-order mark put it before line 1.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::size_t at = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    // A line end that closes the text opens no further line: "ab\n" is one line, "ab\n\n" is two,
    // the second empty.
    while (at < text.size()) {
        ++line;
        std::size_t end = text.find('\n', at);
        std::string_view content = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (!content.empty() && content.back() == '\r') {
            content.remove_suffix(1);
        }
        // With a height of 2, an empty third line that ends the text passes, but two empty lines,
        // or one holding a blank, are reported. Reading stops here either way, so a long tail
        // gives one problem, not one a line.
        if (line > shape.height) {
            // One empty line after the drawing is what many editors leave.
            if (line == shape.height + 1 && content.empty() && at == text.size()) {
                break;
            }
            problems.push_back(
                {line, 1, "a " + what + " has " + std::to_string(shape.height) + " lines; this one goes on"});
            break;
        }
        // Characters first, so that a stray one is reported where it stands
        // even on a line of the wrong length.
        const auto columns = std::min<std::size_t>(content.size(), static_cast<std::size_t>(shape.width));
        for (std::size_t i = 0; i < columns; ++i) {
            const auto value = legend(content[i]);
            if (!value) {
                problems.push_back({line, static_cast<int>(i) + 1,
                                    describeCharacter(static_cast<unsigned char>(content[i])) +
                                        " is not in the legend (" + std::string(shape.legend) + ")"});
            }
            // A character outside the legend still takes up its cell, as 0; the problem just noted
            // keeps that 0 from being returned.
            values.push_back(value.value_or(0));
        }
        const auto width = static_cast<std::size_t>(shape.width);
        // A surplus of nothing but blanks and tabs gets its own message: at width 3, "abc" with
        // two blanks after it is told as 2 blanks at column 4.
        if (content.size() > width && content.find_first_not_of(" \t", width) == std::string_view::npos) {
            const std::size_t blanks = content.size() - width;
            problems.push_back({line, shape.width + 1,
                                "line " + std::to_string(line) + " ends in " + std::to_string(blanks) +
                                    (blanks == 1 ? " blank" : " blanks") + " after its " + std::to_string(shape.width) +
                                    " characters"});
        } else if (content.size() != width) {
            // Points at the first missing or first surplus character: at width 3, "ab" gives
            // column 3 and "abcde" column 4.
            const int column = static_cast<int>(columns) + 1;
            problems.push_back({line, column,
                                "line " + std::to_string(line) + " has " + std::to_string(content.size()) +
                                    " characters; a " + what + " line has " + std::to_string(shape.width)});
        }
        // A short line's missing cells, so that the next line's cells stay theirs.
        values.resize(static_cast<std::size_t>(line * shape.width), 0);
    }
    if (line < shape.height) {
        problems.push_back({line + 1, 1,
                            "the " + what + " ends after " + std::to_string(line) + " lines; it needs " +
                                std::to_string(shape.height)});
    }
    if (!problems.empty()) {
        throw TextError(file, problems);
    }
    return values;
}

}  // namespace quendrafel::maker
