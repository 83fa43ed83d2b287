// Running one of the project's programs as a person runs it from a shell, in
// a scratch folder. POSIX only: the Windows build has no use for it.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/game_folder.hpp"

namespace quendrafel::testing {

struct ToolRun {
    int status;  // the exit status, -1 when the program did not exit
    std::string out;
    std::string err;
};

// Runs `program` with `args` (as the shell splits them) in `folder`, the
// current one; its output goes through out.txt and err.txt there.
inline ToolRun runTool(const GameFolder& folder, const std::string& program, const std::string& args) {
    const std::string command = "'" + program + "' " + args + " >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, folder.read("out.txt"), folder.read("err.txt")};
}

}  // namespace quendrafel::testing
