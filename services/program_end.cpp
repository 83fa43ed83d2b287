/*
 * Both ways out close the files, then the display if a host exists, before throwing ProgramEnd;
 * nothing here exits the process.
 */
#include "services/program_end.hpp"

#include "services/current_host.hpp"
#include "services/files.hpp"

namespace quendrafel {

namespace {

void leaveGraphicsMode() {
    closeAllFiles();
    if (hasHost()) {
        host().closeDisplay();
    }
}

}  // namespace

int errorPosition(const std::source_location& where) { return errorPosition(where.file_name(), where.line()); }

int errorPosition(std::string_view file_name, std::uint_least32_t line) {
    std::string_view file = file_name;
    if (const auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
        file.remove_prefix(slash + 1);
    }
    // 32-bit FNV-1a: the product wraps modulo 2^32, and the cast stops negative chars from
    // sign-extending.
    std::uint32_t hash = 2166136261U;
    for (const char c : file) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
    }
    return static_cast<int>(hash % 97U + 1U) * 10000 + static_cast<int>(line % 10000U);
}

void endProgram(EndReason reason) {
    leaveGraphicsMode();
    throw ProgramEnd{0, {}, reason, 0};
}

void fatalError(int code, std::source_location where) {
    leaveGraphicsMode();
    throw ProgramEnd{1, "Error " + std::to_string(code) + " at pgm-ctr: " + std::to_string(errorPosition(where)),
                     EndReason::Error, code};
}

}  // namespace quendrafel
