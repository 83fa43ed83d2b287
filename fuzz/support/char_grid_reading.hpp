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

// The maker's build of `text` (read as `file`) held against the strict
// reading: the bytes, `size` of them, when both take the text; nothing when
// both refuse it and the refusal points into the text. Fails when they
// disagree. `what` names the text in messages ("map", "picture").
template <typename TextError, typename Build>
std::optional<std::string> buildAsTheReadingSays(std::string_view text, bool taken, const Build& build,
                                                 const std::string& file, const std::string& what, std::size_t size) {
    std::string bytes;
    try {
        bytes = build(text, file);
    } catch (const TextError& error) {
        if (taken) {
            fail("a " + what + " is refused: " + std::string(error.what()));
        }
        checkErrorPlace(error, file, text);
        return std::nullopt;
    }
    if (!taken) {
        fail("\"" + printable(text) + "\" is taken for a " + what);
    }
    if (bytes.size() != size) {
        fail("a " + what + " gives " + std::to_string(bytes.size()) + " bytes");
    }
    return bytes;
}

// The first `count` lines of `text`, each with its line feed.
std::string firstLines(const std::string& text, int count);

}  // namespace quendrafel::fuzz
