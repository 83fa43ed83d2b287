/*
 * Checks a level set and reports on it as JSON, and runs such work in a limited child process.
 * checkFolderJson builds the report, with pictures and the tour as base64 text, and
 * checkFolderMain prints it to standard output, the stream runInSandbox reads from its child.
 * runInSandbox lays the files out in a scratch folder, forks, sets the limits and executes the
 * program, inside bubblewrap when one is configured. The parent then collects the output until it
 * ends or a bound is passed, reaps the child, and hands back either the output or the words for
 * the failure.
 */
#include "server/gallery/checker.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "storage/demo_file.hpp"
#include "storage/scratch_folder.hpp"
#include "tools/maker/check_printing.hpp"
#include "tools/maker/level_check.hpp"
#include "tools/maker/render.hpp"
#include "tools/maker/replay.hpp"

namespace quendrafel::server::gallery {

// Three bytes make a 24-bit group that is cut into four 6-bit digits; bytes missing at the end
// count as zero bits and their digits become "=". "M" (77) gives the digits 19 and 16, so "TQ==".
std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        // The cast matters where char is signed: a byte of 128 or more would become negative and
        // set the group's higher bits too.
        std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
        if (at + 1 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        }
        if (at + 2 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[at + 2]);
        }
        text += kDigits[(group >> 18) & 63];
        text += kDigits[(group >> 12) & 63];
        text += at + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        text += at + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

// The reverse of base64. Line breaks, blanks and any other character outside the alphabet give
// nullopt, as does a length that is no multiple of four; empty text gives an empty string.
std::optional<std::string> fromBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        std::uint32_t group = 0;
        int pads = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = text[at + i];
            std::uint32_t value = 0;
            if (c >= 'A' && c <= 'Z') {
                value = static_cast<std::uint32_t>(c - 'A');
            } else if (c >= 'a' && c <= 'z') {
                value = static_cast<std::uint32_t>(c - 'a' + 26);
            } else if (c >= '0' && c <= '9') {
                value = static_cast<std::uint32_t>(c - '0' + 52);
            } else if (c == '+' || c == '/') {
                // A pad is taken only in the third or fourth place of the last group. It adds six
                // zero bits, and the count tells how many bytes to leave out.
                value = c == '+' ? 62 : 63;
            } else if (c == '=' && i >= 2 && at + 4 == text.size()) {
                ++pads;
            } else {
                return std::nullopt;
            }
            group = group << 6 | value;
        }
        // "TQ==" has two pads, so only this first byte, "M", is added; one pad gives two bytes and
        // none gives three.
        bytes += static_cast<char>((group >> 16) & 0xFF);
        if (pads < 2) {
            bytes += static_cast<char>((group >> 8) & 0xFF);
        }
        if (pads < 1) {
            bytes += static_cast<char>(group & 0xFF);
        }
    }
    return bytes;
}

std::string checkFolderJson(const std::filesystem::path& folder) {
    nlohmann::json report;
    // Without a list the report holds "error" alone, so a reader has to look for that before the
    // other fields.
    const auto list = maker::checkLevelList(folder / "LEV.INI");
    if (!list) {
        report["error"] = "the level list cannot be read";
        return report.dump();
    }
    report["fatal_error"] = list->fatalError;
    report["winnable"] = list->campaign.winnable;
    report["levels"] = nlohmann::json::array();
    for (const auto& entry : list->entries) {
        report["levels"].push_back({
            {"number", entry.number},
            {"name", entry.name},
            {"verdict", maker::verdictText(entry.report.verdict)},
            {"verdict_line", maker::verdictLine(entry.report)},
            {"passes", maker::passes(entry.report.verdict)},
            {"lives", entry.report.livesLost},
            {"reached", entry.reached},
        });
        // The level as the game draws it, with the set's own sprites.
        if (entry.level && entry.reached) {
            // A picture that cannot be rendered or encoded is left out; the level keeps its entry
            // and its verdict.
            const maker::Rendering rendering = maker::renderLevel({entry.path, folder, false, false});
            if (rendering.error.empty()) {
                const maker::EncodedPng png = maker::encodePng(rendering.picture);
                if (png.error.empty()) {
                    // back() is the entry this turn of the loop has just added.
                    report["levels"].back()["picture"] = base64(png.bytes);
                }
            }
        }
    }
    // The tours as one demo, as `quendrafel-maker check --plan --demo` writes
    // it: the game played through with player 1 flying each level's tour.
    // None when the game would have to make a file the set lacks.
    std::string problem;
    // When there is no tour the report lacks the "tour" field; the reason in problem is not passed
    // on.
    if (const auto tour = maker::recordTours(folder / "LEV.INI", *list, problem)) {
        report["tour"] = base64(writeDemo(*tour));
    }
    // Names are the maker's bytes: not every one is UTF-8.
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int checkFolderMain(const std::filesystem::path& folder) {
    const std::string json = checkFolderJson(folder);
    std::fwrite(json.data(), 1, json.size(), stdout);
    // Buffered output may fail only when it is flushed, so the flush decides the status.
    // runInSandbox drops the output of a child that ends with anything but 0.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

namespace {

void writeFiles(const std::filesystem::path& folder, const std::vector<KeptFile>& files) {
    for (const auto& file : files) {
        const std::filesystem::path path = folder / file.path;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        // A failed open is caught here as well, since writing to such a stream leaves it failed.
        // The exception passes through runInSandbox to its caller instead of becoming a
        // run.failure.
        if (!out) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }
}

// The soft and the hard bound are the same, so an ordinary process cannot raise its limit again
// after exec.
void limit(int resource, rlim_t value) {
    const rlimit bound{value, value};
    setrlimit(resource, &bound);
}

// bubblewrap around the checker: no network, no other process, nothing
// written anywhere, and nothing to read but the system's libraries, the
// program and the set's own folder.
// Its /tmp is memory, bounded as its output is: each file's bound alone
// would let it fill the machine's memory with many files.
std::vector<std::string> sandboxWords(const std::filesystem::path& bwrap, const std::filesystem::path& program,
                                      const std::filesystem::path& folder, std::size_t most_tmp_bytes) {
    // bubblewrap applies --size to the --tmpfs that follows it, so these two have to stay
    // together.
    std::vector<std::string> words = {bwrap.string(),  "--unshare-all", "--die-with-parent",
                                      "--new-session", "--cap-drop",    "ALL",
                                      "--ro-bind",     "/usr",          "/usr",
                                      "--dev",         "/dev",          "--proc",
                                      "/proc",         "--size",        std::to_string(most_tmp_bytes),
                                      "--tmpfs",       "/tmp"};
    // Where /lib and /bin are links into /usr (a merged /usr), the same links.
    for (const char* top : {"/lib", "/lib64", "/bin", "/sbin", "/lib32"}) {
        std::error_code error;
        // symlink_status looks at the link itself: where /lib points to usr/lib, the sandbox gets
        // the same link. A folder this system lacks is skipped, since binding it would make
        // bubblewrap fail.
        const auto status = std::filesystem::symlink_status(top, error);
        if (error || !std::filesystem::exists(status)) {
            continue;
        }
        if (std::filesystem::is_symlink(status)) {
            words.insert(words.end(), {"--symlink", std::filesystem::read_symlink(top).string(), top});
        } else {
            words.insert(words.end(), {"--ro-bind", top, top});
        }
    }
    // Mounts are made in the order given, so these come after the --tmpfs: a scratch folder under
    // /tmp would otherwise be covered by it. After "--" the caller adds the command to run.
    words.insert(words.end(), {"--ro-bind", program.string(), program.string(), "--ro-bind", folder.string(),
                               folder.string(), "--chdir", folder.string(), "--"});
    return words;
}

}  // namespace

CheckerRun runChecker(const std::filesystem::path& program, const std::vector<KeptFile>& files,
                      const CheckLimits& limits, const std::atomic<bool>& stop) {
    // This check takes no input, so the child's standard input is an empty file and ends at once.
    return runInSandbox(program, "check-folder", files, "", limits, stop);
}

// Only a child that exits with status 0 fills run.json; the failures found here are told in
// run.failure. The call blocks until the child has been reaped.
CheckerRun runInSandbox(const std::filesystem::path& program, const std::string& mode,
                        const std::vector<KeptFile>& files, const std::string& input, const CheckLimits& limits,
                        const std::atomic<bool>& stop) {
    CheckerRun run;
    // What the failures name: the checker, or the replay of a record.
    const std::string who = mode == "check-folder" ? "the checker" : "the replay";
    ScratchFolder folder("gallery-check");
    writeFiles(folder.path(), files);
    // The input waits in a file outside the set's folder, read from the
    // start by the child: no pipe to keep fed while its output is read.
    ScratchFolder input_folder("gallery-input");
    const std::filesystem::path input_path = input_folder.path() / "input";
    writeFiles(input_folder.path(), {{"input", input}});
    const int in = open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        run.failure = "no input for " + who;
        return run;
    }
    int out[2];
    // Close-on-exec keeps these descriptors out of programs that other threads may start
    // meanwhile; a stray copy of the write end would hold back the end of the output. The copies
    // dup2 makes in the child lack the flag and survive exec.
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in);
        run.failure = "no pipe for " + who;
        return run;
    }
    const std::string folder_text = folder.path().string();
    // Made before the fork: the child may only call what is safe after it.
    std::vector<std::string> words;
    // With no sandbox configured the program runs directly, under the resource limits alone.
    if (!limits.sandbox.empty()) {
        words = sandboxWords(limits.sandbox, program, folder.path(), limits.outputBytes);
    }
    words.insert(words.end(), {program.string(), mode, folder_text});
    // argv points into the strings of words, so words must not change from here until exec.
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(in);
        close(out[0]);
        close(out[1]);
        run.failure = who + " could not be started";
        return run;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here to exec.
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_RDWR);
        dup2(in, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        // A process group of its own lets the parent kill the child together with the processes it
        // started.
        setpgid(0, 0);
        // This counts processor time only; a child that sleeps or waits is ended by the parent's
        // wall-clock deadline.
        limit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpu.count()));
#if !defined(__SANITIZE_ADDRESS__)
        // The address sanitizer reserves far more address space than it uses.
        limit(RLIMIT_AS, limits.memoryBytes);
#endif
        limit(RLIMIT_FSIZE, limits.outputBytes);  // it writes no file but to /tmp in the sandbox
        limit(RLIMIT_CORE, 0);
        if (chdir(folder_text.c_str()) == 0) {
            execv(argv[0], argv.data());
        }
        // Reached only when chdir or execv failed. _exit leaves the buffers and exit handlers
        // copied from the parent alone, and the parent reports exit status 127.
        _exit(127);
    }
    close(in);
    // The parent's copy of the write end has to go, or read would never see the end of the output.
    close(out[1]);
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + limits.wall;
    bool too_long = false;
    bool too_much = false;
    for (;;) {
        if (stop || std::chrono::steady_clock::now() > deadline) {
            too_long = true;
            break;
        }
        pollfd wait{out[0], POLLIN, 0};
        // Waiting at most 100 ms at a time brings the loop back to stop and the deadline even
        // while the child is silent.
        if (poll(&wait, 1, 100) <= 0) {
            continue;
        }
        char buffer[16384];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        // Zero means that every holder of the write end has closed it, as happens when the child
        // exits.
        if (got <= 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(got));
        // Tested after appending, so output may pass the limit by up to one buffer before the
        // child is killed; none of it is returned.
        if (output.size() > limits.outputBytes) {
            too_much = true;
            break;
        }
    }
    close(out[0]);
    if (too_long || too_much) {
        // The group may not exist yet if the child has not reached setpgid, so the child is also
        // killed by its own id. It has not been waited for, so that id cannot belong to another
        // process.
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
    }
    int status = 0;
    // A signal to this thread can interrupt the wait, which is then repeated; a killed child is
    // reaped here too, so no zombie stays behind.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The parent's own reasons are asked first: after its kill the status shows SIGKILL, which
    // would turn too much output into "ran out of time" below.
    if (too_long) {
        run.failure = stop ? "the server stopped" : who + " ran out of time";
    } else if (too_much) {
        run.failure = who + " wrote more than its limit";
    } else if (WIFSIGNALED(status)) {
        // With equal soft and hard CPU limits the kernel may end the child by SIGKILL instead of
        // SIGXCPU, so both are read as time run out.
        run.failure = WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL ? who + " ran out of time"
                      : WTERMSIG(status) == SIGXFSZ
                          ? who + " wrote more than its limit"
                          : who + " crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.failure = who + " failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    } else {
        run.json = std::move(output);
    }
    return run;
}

}  // namespace quendrafel::server::gallery
