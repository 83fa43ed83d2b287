// quendrafel-maker: draw, convert, check and preview Quendrafel levels and
// sprites without a hex editor.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/files.hpp"
#include "tools/maker/char_grid.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/level_check.hpp"
#include "tools/maker/level_map.hpp"
#include "tools/maker/render.hpp"
#include "tools/maker/sprite_map.hpp"

namespace maker = quendrafel::maker;
namespace fs = std::filesystem;

namespace {

// Exit statuses: a level that cannot be completed is not a usage mistake.
constexpr int kSuccess = 0;
constexpr int kLevelFails = 1;
constexpr int kUsageError = 2;

constexpr const char* kMainHelp = R"(quendrafel-maker: draw, convert, check and preview Quendrafel levels and sprites

usage: quendrafel-maker COMMAND ... (every command takes --help)

  level build MAP.txt LEVEL.LEV     a text map to a 540-byte level file
  level show LEVEL.LEV              any level file back to a text map
  sprite build PICTURE.txt FILE.SPR a text picture to a 400-byte sprite file
  sprite show FILE.SPR [--marked]   any sprite file back to a text picture
  check [--plan] FILE...            what the game does with a LEV.INI or level files,
                                    and a tour that proves each level can be completed
  render LEVEL.LEV OUT.png [...]    a PNG of a level as the game draws it
  help [COMMAND]                    this text, or a command's
)";

constexpr const char* kLevelHelp = R"(usage: quendrafel-maker level build MAP.txt LEVEL.LEV
       quendrafel-maker level show LEVEL.LEV

A map is 18 lines (rows 1 to 18, top to bottom) of 30 characters (columns 1 to
30, left to right), one character a cell:

  .  empty         F  flag          =  landing pad
  #  stone         o  point         S  start

build writes the level file the game reads: 540 bytes, column by column (byte
k is column 1 + k / 18, row 1 + k % 18). A map with the wrong number of lines,
a line of the wrong width or a character outside the legend is refused with
its file, line and column, and nothing is written. MAP.txt may be - for the
standard input.

show prints the map of any level file. Cells whose byte means nothing show as
?, and so do cells past the end of a short file; notes below the map say which
bytes they hold. A clean 540-byte file prints as a map that build takes back.
)";

constexpr const char* kSpriteHelp = R"(usage: quendrafel-maker sprite build PICTURE.txt FILE.SPR
       quendrafel-maker sprite show [--marked] FILE.SPR

A picture is 20 lines (y = 0 to 19, top to bottom) of 20 characters (x = 0 to
19), '.' for colour 0 (black) and '#' for colour 1 (white).

build writes the sprite file the game reads: 400 bytes, column by column (byte
k is x = k / 20, y = k % 20), each 0 or 1. Mistakes are refused as for maps.

show prints any sprite file as the game draws it: only the lowest bit of a
byte counts, and pixels past the end of a short file are colour 1 (#).
--marked shows player 2's craft: the picture with x 6..12, y 7..12 filled.

The game's sprite files: Obj.spr (the craft), Stein.spr (stone), Fahne.spr
(flag), Point.spr (point), Land.spr (landing pad).
)";

constexpr const char* kCheckHelp = R"(usage: quendrafel-maker check [--plan] FILE...

FILE is a level list (a name ending in .INI, such as LEV.INI: every level it
names is checked, in order, relative to the list's folder) or a level file.
For each level it says:

  - the start cell: none (in a first level the game stops with fatal error 5),
    or several (the last in column order counts);
  - the flags, points, landing pads and stones; no flag ends the level at once;
  - cells whose values mean nothing, and a file that is not 540 bytes;
  - for a list: names the game cannot open, and files that do not exist;
  - whether every flag can be reached from the start without touching a stone,
    flying as the game flies (the velocities the keys set, the move before the
    clamp, the limits of the playfield);
  - a tour for player 1 alone, one key a frame, that takes every flag before the
    countdown (3000 frames, set to 600 by each landing pad touched) runs out,
    with its length in frames and the frames it leaves to spare.

--plan also prints the tour: the frames at which player 1 presses a key, and
the frame at which each flag is taken.

Exit status: 0 when every level can be completed, 1 when one cannot (or cannot
be checked, or stops the game), 2 when a file cannot be read.
)";

constexpr const char* kRenderHelp = R"(usage: quendrafel-maker render LEVEL.LEV OUT.png [--sprites FOLDER] [--scale N]
                              [--first-frame] [--crop]

Draws the level with the game's own code and writes a black-and-white PNG of
the 640 x 480 screen.

  --sprites FOLDER  where Obj.spr, Stein.spr, Fahne.spr, Point.spr and Land.spr
                    are (any case); the level's folder when not given. A missing
                    one is drawn as a solid square, as the game does.
  --scale N         each pixel as N x N pixels (1 to 8)
  --first-frame     as the first frame of play shows it: the status line, and
                    the craft on the start (only player 2's is seen there)
  --crop            only the level's 600 x 360 pixels
)";

bool wantsHelp(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

int usage(const char* help, const std::string& complaint) {
    std::fprintf(stderr, "quendrafel-maker: %s\n\n%s", complaint.c_str(), help);
    return kUsageError;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "quendrafel-maker: %s\n", message.c_str());
    return kUsageError;
}

std::optional<std::string> readInput(const std::string& path) {
    if (path == "-") {
        std::string bytes;
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            bytes.append(buffer, got);
        }
        return bytes;
    }
    return maker::readWholeFile(path);
}

// A level or sprite file as the game reads it, or standard input for "-".
maker::GameFile readGameInput(const std::string& path, std::size_t most) {
    return path == "-" ? maker::readStream(stdin, most) : maker::readFileAt(path, most);
}

std::string cannotRead(const maker::GameFile& file, const std::string& path) {
    return "cannot read " + path + (file.outcome == maker::GameFile::Outcome::kStops ? ": " + file.problem : "");
}

// Writes through a temporary file, so a failed write leaves no half file.
bool writeOutput(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

using Builder = std::function<std::string(std::string_view, std::string_view)>;

int buildCommand(const std::vector<std::string>& args, const char* help, const Builder& build) {
    if (args.size() != 2) {
        return usage(help, "build takes a text source and the file to write");
    }
    const auto text = readInput(args[0]);
    if (!text) {
        return fail("cannot read " + args[0]);
    }
    std::string bytes;
    try {
        bytes = build(*text, args[0] == "-" ? "<stdin>" : args[0]);
    } catch (const maker::TextError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return kUsageError;
    }
    if (!writeOutput(args[1], bytes)) {
        return fail("cannot write " + args[1]);
    }
    return kSuccess;
}

int levelCommand(const std::vector<std::string>& args) {
    if (args.empty() || wantsHelp(args)) {
        std::fputs(kLevelHelp, args.empty() ? stderr : stdout);
        return args.empty() ? kUsageError : kSuccess;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "build") {
        return buildCommand(rest, kLevelHelp, maker::buildLevelFile);
    }
    if (args[0] == "show") {
        if (rest.size() != 1) {
            return usage(kLevelHelp, "show takes one level file");
        }
        const maker::GameFile file = readGameInput(rest[0], maker::kLevelBytes);
        if (file.outcome != maker::GameFile::Outcome::kRead) {
            return fail(cannotRead(file, rest[0]));
        }
        std::fputs(maker::showLevelFile(file.bytes, file.size).c_str(), stdout);
        return kSuccess;
    }
    return usage(kLevelHelp, "no level command \"" + args[0] + "\"");
}

int spriteCommand(const std::vector<std::string>& args) {
    if (args.empty() || wantsHelp(args)) {
        std::fputs(kSpriteHelp, args.empty() ? stderr : stdout);
        return args.empty() ? kUsageError : kSuccess;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "build") {
        return buildCommand(rest, kSpriteHelp, maker::buildSpriteFile);
    }
    if (args[0] == "show") {
        bool marked = false;
        std::vector<std::string> files;
        for (const auto& arg : rest) {
            if (arg == "--marked") {
                marked = true;
            } else {
                files.push_back(arg);
            }
        }
        if (files.size() != 1) {
            return usage(kSpriteHelp, "show takes one sprite file");
        }
        const maker::GameFile file = readGameInput(files[0], maker::kSpriteBytes);
        if (file.outcome != maker::GameFile::Outcome::kRead) {
            return fail(cannotRead(file, files[0]));
        }
        std::fputs(maker::showSpriteFile(file.bytes, marked, file.size).c_str(), stdout);
        return kSuccess;
    }
    return usage(kSpriteHelp, "no sprite command \"" + args[0] + "\"");
}

bool isLevelList(const std::string& path) {
    return quendrafel::upperCaseName(fs::path(path).extension().string()) == ".INI";
}

// Prints the check of one list; false when a level fails.
bool checkList(const std::string& path, bool plan, bool& unreadable) {
    const auto list = maker::checkLevelList(path);
    if (!list) {
        std::fprintf(stderr, "quendrafel-maker: cannot read %s\n", path.c_str());
        unreadable = true;
        return false;
    }
    std::printf("%s: %zu %s\n", path.c_str(), list->entries.size(), list->entries.size() == 1 ? "level" : "levels");
    for (const auto& finding : list->findings) {
        std::fputs(maker::formatFinding(finding).c_str(), stdout);
    }
    bool all_pass = !list->listStopsGame;
    int passed = 0;
    for (const auto& entry : list->entries) {
        std::printf("\nlevel %d: %s (%s)%s\n", entry.number, maker::quotedName(entry.name).c_str(),
                    entry.path.string().c_str(), entry.reached ? "" : ", which the game never reaches");
        std::fputs(maker::formatLevelReport(entry.report, plan).c_str(), stdout);
        if (maker::passes(entry.report.verdict)) {
            ++passed;
        } else {
            all_pass = false;
        }
    }
    std::printf("\n%s: %d of %zu %s pass%s\n", path.c_str(), passed, list->entries.size(),
                list->entries.size() == 1 ? "level" : "levels",
                list->listStopsGame ? ", but the list stops the game" : "");
    return all_pass;
}

int checkCommand(const std::vector<std::string>& args) {
    if (args.empty() || wantsHelp(args)) {
        std::fputs(kCheckHelp, args.empty() ? stderr : stdout);
        return args.empty() ? kUsageError : kSuccess;
    }
    bool plan = false;
    std::vector<std::string> files;
    for (const auto& arg : args) {
        if (arg == "--plan") {
            plan = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage(kCheckHelp, "unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        return usage(kCheckHelp, "check takes at least one file");
    }
    bool all_pass = true;
    bool unreadable = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) {
            std::printf("\n");
        }
        const std::string& path = files[i];
        if (isLevelList(path)) {
            all_pass = checkList(path, plan, unreadable) && all_pass;
            continue;
        }
        const maker::GameFile file = maker::readFileAt(path, maker::kLevelBytes);
        if (file.outcome != maker::GameFile::Outcome::kRead) {
            std::fprintf(stderr, "quendrafel-maker: %s\n", cannotRead(file, path).c_str());
            unreadable = true;
            continue;
        }
        std::printf("%s\n", path.c_str());
        maker::Level level = maker::levelFromBytes(file.bytes);
        level.fileBytes = static_cast<std::size_t>(file.size);
        const auto report = maker::checkLevel(level, maker::Position::kAlone);
        std::fputs(maker::formatLevelReport(report, plan).c_str(), stdout);
        all_pass = maker::passes(report.verdict) && all_pass;
    }
    if (unreadable) {
        return kUsageError;
    }
    return all_pass ? kSuccess : kLevelFails;
}

int renderCommand(const std::vector<std::string>& args) {
    if (args.empty() || wantsHelp(args)) {
        std::fputs(kRenderHelp, args.empty() ? stderr : stdout);
        return args.empty() ? kUsageError : kSuccess;
    }
    maker::RenderRequest request;
    int scale = 1;
    bool has_sprites = false;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--first-frame") {
            request.firstFrame = true;
        } else if (arg == "--crop") {
            request.crop = true;
        } else if (arg == "--sprites" || arg == "--scale") {
            if (i + 1 == args.size()) {
                return usage(kRenderHelp, arg + " needs a value");
            }
            const std::string& value = args[++i];
            if (arg == "--sprites") {
                request.spriteFolder = value;
                has_sprites = true;
            } else {
                char* end = nullptr;
                const long parsed = std::strtol(value.c_str(), &end, 10);
                if (end == value.c_str() || *end != '\0' || parsed < 1 || parsed > 8) {
                    return usage(kRenderHelp, "--scale takes a whole number from 1 to 8");
                }
                scale = static_cast<int>(parsed);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage(kRenderHelp, "unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        return usage(kRenderHelp, "render takes a level file and the picture to write");
    }
    request.level = fs::absolute(files[0]);
    request.spriteFolder = fs::absolute(has_sprites ? request.spriteFolder : request.level.parent_path());
    const maker::Rendering rendering = maker::renderLevel(request);
    for (const auto& warning : rendering.warnings) {
        std::fprintf(stderr, "quendrafel-maker: warning: %s\n", warning.c_str());
    }
    if (!rendering.error.empty()) {
        return fail(rendering.error);
    }
    const std::string written = maker::writePng(files[1], maker::scaled(rendering.picture, scale));
    if (!written.empty()) {
        return fail("cannot write " + files[1] + ": " + written);
    }
    return kSuccess;
}

const std::map<std::string, std::pair<const char*, int (*)(const std::vector<std::string>&)>>& commands() {
    static const std::map<std::string, std::pair<const char*, int (*)(const std::vector<std::string>&)>> table{
        {"level", {kLevelHelp, levelCommand}},
        {"sprite", {kSpriteHelp, spriteCommand}},
        {"check", {kCheckHelp, checkCommand}},
        {"render", {kRenderHelp, renderCommand}},
    };
    return table;
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fputs(kMainHelp, stderr);
        return kUsageError;
    }
    const std::string& command = args[0];
    if (command == "help" || command == "--help" || command == "-h") {
        if (args.size() > 1) {
            const auto found = commands().find(args[1]);
            if (found == commands().end()) {
                return usage(kMainHelp, "no command \"" + args[1] + "\"");
            }
            std::fputs(found->second.first, stdout);
            return kSuccess;
        }
        std::fputs(kMainHelp, stdout);
        return kSuccess;
    }
    const auto found = commands().find(command);
    if (found == commands().end()) {
        return usage(kMainHelp, "no command \"" + command + "\"");
    }
    return found->second.second(std::vector<std::string>(args.begin() + 1, args.end()));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quendrafel-maker: %s\n", failure.what());
        return kUsageError;
    }
}
