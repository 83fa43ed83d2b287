// Forced into every file of the fuzz build. clang 14 lacks the builtin behind
// libstdc++'s std::source_location, whose header then declares nothing; the
// game needs only the file and the line, which older builtins give.
#pragma once

#if __has_include(<source_location>)
#include <source_location>
#endif

#if !defined(__cpp_lib_source_location)
#include <cstdint>

// NOLINTBEGIN(readability-identifier-naming): the standard library's names
namespace std {

struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             const char* function = __builtin_FUNCTION(),
                                             uint_least32_t line = __builtin_LINE()) noexcept {
        source_location where;
        where.file_ = file;
        where.function_ = function;
        where.line_ = line;
        return where;
    }
    constexpr uint_least32_t line() const noexcept { return line_; }
    constexpr uint_least32_t column() const noexcept { return 0; }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }

private:
    const char* file_ = "";
    const char* function_ = "";
    uint_least32_t line_ = 0;
};

}  // namespace std
// NOLINTEND(readability-identifier-naming)
#endif
