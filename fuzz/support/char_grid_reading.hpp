// A strict reading of a picture drawn in characters, written from the
// maker's rules (lines of LF or CR LF, the last one's line end optional,
// exactly `height` lines of `width` characters from the legend), to check
// the maker's parsers against.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_support.hpp"

namespace quendrafel::fuzz {

// The values row by row, or nothing when the text is not such a picture.
std::optional<std::vector<int>> readPicture(std::string_view text, int width, int height,
                                            const std::function<std::optional<int>(char)>& legend);

// Whether a TextError's place lies in the text (a line of it or the one
// after the last, a column of that line or the one after its end).
bool placeInText(std::string_view text, int line, int column);

// Fails unless a maker's TextError names `file` and begins with its place,
// "file:line:column: ", and that place lies in the text.
template <typename TextError>
void checkErrorPlace(const TextError& error, const std::string& file, std::string_view text) {
    const std::string place = file + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": ";
    if (error.file != file || std::string(error.what()).rfind(place, 0) != 0 ||
        !placeInText(text, error.line, error.column)) {
        fail("the error \"" + printable(error.what()) + "\" does not point into \"" + printable(text) + "\"");
    }
}

// The first `count` lines of `text`, each with its line feed.
std::string firstLines(const std::string& text, int count);

}  // namespace quendrafel::fuzz
