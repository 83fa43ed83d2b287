// The two ways the program ends: endProgram (a normal end, exit status 0) and
// fatalError (the error report, non-zero status). Both unwind to main through
// ProgramEnd, so open files close and the window goes away on the way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#if __has_include(<source_location>)
#include <source_location>
#else
// Emscripten's libc++ has no header yet; the shim gives the file and the line.
#include "fuzz/support/source_location.hpp"
#endif

namespace quendrafel {

enum ErrorCode : int {
    kIllegalFunctionCall = 5,
    kIndexOutOfRange = 9,
    kFileNotFound = 53,
    kInputPastEnd = 62,
    kBadFileName = 64,
    kAccessRefused = 75,
    kPathNotFound = 76,
};

// Why the program ended: the game's three ends, the player closing the
// window (or interrupting the program), or a fatal error.
enum class EndReason { Victory, Defeat, Escape, Closed, Error };

// Only main catches this.
struct ProgramEnd {
    int exitStatus = 0;
    std::string report;  // the error line for standard error, empty for a normal end
    EndReason reason = EndReason::Error;
    int errorCode = 0;  // the fatal error's code
};

// Error 53 can only be the level list: every other file the game opens is
// made when it is missing. Each host adds its own way to the shipped levels.
inline bool endsForMissingLevelList(const ProgramEnd& end) {
    return end.reason == EndReason::Error && end.errorCode == kFileNotFound;
}

[[noreturn]] void endProgram(EndReason reason);
[[noreturn]] void fatalError(int code, std::source_location where = std::source_location::current());

// The position number of the error line: stable from build to build and
// different for every place that raises an error. Only the file's base name
// and the line count, so the folder the source was built from does not.
int errorPosition(const std::source_location& where);
int errorPosition(std::string_view file_name, std::uint_least32_t line);

}  // namespace quendrafel
