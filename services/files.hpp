// Files in the current folder, one open at a time: a text file read item by
// item, or a byte file read byte by byte. Names match without regard to case.
#pragma once

#include <string>
#include <string_view>

#include "services/program_end.hpp"

namespace quendrafel {

// The name with a to z taken as A to Z, the only letters a lookup folds; a
// missing file is created under this name.
std::string upperCaseName(std::string_view name);

// Where a game name leads, found as the file operations find it, without
// opening or creating anything.
struct FileLookup {
    enum class Outcome {
        Found,
        Missing,   // a byte file would be created as `path`
        BadName,   // empty, or holds "*" or "?": fatal error 64
        NoFolder,  // `path`, a folder on the way, does not exist: fatal error 76
    };
    Outcome outcome = Outcome::Missing;
    std::string path;
};
FileLookup lookUpFile(std::string_view name, const std::string& base_folder);

void openTextFile(std::string_view name, std::source_location where = std::source_location::current());
std::string readItem(std::source_location where = std::source_location::current());
bool atEndOfFile();

// A missing byte file is created empty under the upper-case name.
void openByteFile(std::string_view name, std::source_location where = std::source_location::current());
std::string readChars(float count);

// The code of the first character, -1 for the empty text.
int charCode(std::string_view text);

void closeFile();
void closeAllFiles();

}  // namespace quendrafel
