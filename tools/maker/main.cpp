// quendrafel-maker: draw, convert, check and preview Quendrafel levels and
// sprites without a hex editor.
//
// Each command is one function that declares its arguments on the command
// line parser and returns what runs it, and one line in kCommands.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/files.hpp"
#include "storage/atomic_write.hpp"
#include "storage/demo_file.hpp"
#include "tools/maker/char_grid.hpp"
#include "tools/maker/check_command.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/help_texts.hpp"
#include "tools/maker/level_check.hpp"
#include "tools/maker/level_map.hpp"
#include "tools/maker/maker_files.hpp"
#include "tools/maker/render.hpp"
#include "tools/maker/replay.hpp"
#include "tools/maker/sprite_map.hpp"
#include "version.hpp"

namespace maker = quendrafel::maker;
namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "quendrafel-maker";

// Exit statuses: a level that cannot be completed is not a usage mistake.
constexpr int kSuccess = 0;
// Also the status of a replay that did not go as recorded.
constexpr int kLevelFails = 1;
// Covers more than bad arguments: whatever ends in fail() gives it, unreadable files and failed
// writes included. When `check` meets both an unreadable file and a failing level, this one wins.
constexpr int kUsageError = 2;

// What runs a command once the command line has chosen it.
using Run = std::function<int()>;
// Declares a command's arguments on `command` and returns what runs it.
using Declare = Run (*)(CLI::App& command);

// Prints and hands back the status, so a command can end with `return fail(...)`. It doesn't stop
// the program: `check` calls it for one file and goes on to the next.
int fail(const std::string& message) {
    // Messages are one line and name files: shown as names are.
    std::fprintf(stderr, "%s: %s\n", kProgram, maker::shownName(message).c_str());
    return kUsageError;
}

// Leaves the exit status alone; a command that warns can still succeed.
void warn(const std::string& message) {
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, maker::shownName(message).c_str());
}

// A level or sprite file as the game reads it, or standard input for "-".
maker::GameFile readGameInput(const std::string& path, std::size_t most) {
    return path == "-" ? maker::readStream(stdin, most) : maker::readFileAt(path, most);
}

// For a file whose outcome is not kRead. A missing file gets the system's own words for ENOENT,
// one that stops partway its own problem, and other outcomes get no reason at all.
std::string cannotRead(const maker::GameFile& file, const std::string& path) {
    if (file.outcome == maker::GameFile::Outcome::kMissing) {
        return "cannot read " + path + ": " + quendrafel::systemReason(ENOENT);
    }
    return "cannot read " + path + (file.outcome == maker::GameFile::Outcome::kStops ? ": " + file.problem : "");
}

// Level files that makers hand over before building them.
bool refuseTextMap(const std::string& path, const std::string& bytes) {
    if (!maker::looksLikeTextMap(bytes)) {
        return false;
    }
    // The message is out once this returns true, so callers add just a status and print nothing
    // more.
    fail(path + ": this is a text map; build it first (" + kProgram + " level build " + path + " LEVEL.LEV)");
    return true;
}

// Every output goes through here before anything is read or written: an
// output that is one of the command's own inputs would be lost to it. Game
// files are compared as the game finds them: an output beside `obj.spr`
// named `Obj.spr` would be the sprite the game reads next.
bool refuseSource(const std::string& output, const std::vector<fs::path>& sources, bool game_files = false) {
    // Standard output overwrites no file, so it can't clash with a source.
    if (output == "-") {
        return false;
    }
    for (const fs::path& source : sources) {
        // A source of "-" is standard input, not a file of that name. The comparison by game name
        // comes on top of the one by file, and just where the caller asks for it.
        if (source != "-" && (maker::sameFile(source.string(), output) ||
                              (game_files && maker::sameGameName(source.string(), output)))) {
            fail(output + " is the source being read; give another file to write");
            return true;
        }
    }
    return false;
}

// The sprite files the game finds in `folder`, for refuseSource.
void addSprites(const fs::path& folder, std::vector<fs::path>& files) {
    // The parent path of a bare file name is empty, which here means the current folder.
    for (const maker::SpriteFile& sprite : maker::kSpriteFiles) {
        // A missing one is made, and read, as the game names it.
        if (const auto found = quendrafel::lookUpFile(sprite.name, folder.empty() ? "." : folder.string());
            found.outcome == quendrafel::FileLookup::Outcome::Found ||
            found.outcome == quendrafel::FileLookup::Outcome::Missing) {
            files.emplace_back(found.path);
        }
    }
}

using Builder = std::function<std::string(std::string_view, std::string_view)>;

// Runs one text source through `builder` and writes the result. The bytes are complete before
// writeOutput is called, so a source with a mistake in it leaves an existing output as it was.
// `check` sees the built bytes before they are written, but as it returns nothing it can warn and
// not stop the writing. An empty `check` is skipped.
int build(const std::string& source, const std::string& output, const Builder& builder,
          const std::function<void(const std::string& bytes, const std::string& shown)>& check = {}) {
    if (refuseSource(output, {source})) {
        return kUsageError;
    }
    const maker::Input text = maker::readInput(source);
    if (!text.error.empty()) {
        return fail(text.error);
    }
    const std::string shown = source == "-" ? "<stdin>" : source;
    std::string bytes;
    try {
        bytes = builder(text.bytes, shown);
    } catch (const maker::TextError& error) {
        // A TextError names the source itself, so it goes out without the program's name in front,
        // unlike the messages of fail().
        std::fprintf(stderr, "%s\n", maker::shownName(error.what()).c_str());
        return kUsageError;
    }
    if (check) {
        check(bytes, shown);
    }
    const std::string written = maker::writeOutput(output, bytes);
    return written.empty() ? kSuccess : fail(written);
}

struct BuildArguments {
    std::string source;
    std::string output;
};

// The two names have no dashes, which makes them positional arguments, taken in the order they are
// added. CLI11 keeps references to the strings and fills them during the parse, after this
// function has returned; the shared pointer, which the command's Run also holds, keeps them alive
// until the command has run.
std::shared_ptr<BuildArguments> declareBuild(CLI::App& command, const char* source, const char* output) {
    auto arguments = std::make_shared<BuildArguments>();
    command.add_option(source, arguments->source, "the text source, - for the standard input")->required();
    command.add_option(output, arguments->output, "the file to write, - for the standard output")->required();
    return arguments;
}

Run levelBuild(CLI::App& command) {
    const auto arguments = declareBuild(command, "MAP", "LEVEL");
    return [arguments] {
        return build(arguments->source, arguments->output, maker::buildLevelFile,
                     [](const std::string& bytes, const std::string& shown) {
                         // Reads the built bytes back into a Level, so the warnings are about what
                         // is going to be written.
                         for (const auto& warning : maker::mapWarnings(maker::levelFromBytes(bytes))) {
                             warn(shown + ": " + warning);
                         }
                     });
    };
}

Run levelShow(CLI::App& command) {
    auto file = std::make_shared<std::string>();
    command.add_option("LEVEL", *file, "a level file, - for the standard input")->required();
    return [file] {
        // Reads no more than the 540 bytes the game uses. `size` goes along to showLevelFile, so
        // that its note on a longer file can give the real length.
        const maker::GameFile bytes = readGameInput(*file, maker::kLevelBytes);
        if (bytes.outcome != maker::GameFile::Outcome::kRead) {
            return fail(cannotRead(bytes, *file));
        }
        if (refuseTextMap(*file, bytes.bytes)) {
            return kUsageError;
        }
        std::fputs(maker::showLevelFile(bytes.bytes, bytes.size).c_str(), stdout);
        return kSuccess;
    };
}

Run spriteBuild(CLI::App& command) {
    const auto arguments = declareBuild(command, "PICTURE", "SPRITE");
    return [arguments] { return build(arguments->source, arguments->output, maker::buildSpriteFile); };
}

Run spriteShow(CLI::App& command) {
    struct Arguments {
        std::string file;
        bool marked = false;
    };
    // Held by the returned closure, as the parse fills it only after this function has ended.
    auto arguments = std::make_shared<Arguments>();
    command.add_option("SPRITE", arguments->file, "a sprite file, - for the standard input")->required();
    command.add_flag("--marked", arguments->marked, "player 2's craft: with the marking block");
    return [arguments] {
        const maker::GameFile bytes = readGameInput(arguments->file, maker::kSpriteBytes);
        if (bytes.outcome != maker::GameFile::Outcome::kRead) {
            return fail(cannotRead(bytes, arguments->file));
        }
        std::fputs(maker::showSpriteFile(bytes.bytes, arguments->marked, bytes.size).c_str(), stdout);
        return kSuccess;
    };
}

// Goes by the extension alone, in any case, and not by the content: `lev.ini` and `other.Ini` are
// lists, `LEV.INI.bak` is not. `check` picks between its two ways of reading a file by this.
bool isLevelList(const std::string& path) {
    return quendrafel::upperCaseName(fs::path(path).extension().string()) == ".INI";
}

// The files a game in the list's folder reads: the list, its levels and the
// sprites, as the game finds them.
std::vector<fs::path> filesOfList(const std::string& path) {
    // The list itself comes first, so it is protected even when it can't be read and its levels
    // stay unknown.
    std::vector<fs::path> files{path};
    const fs::path folder = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    if (const auto list = maker::readLevelListFile(path)) {
        for (const std::string& name : list->names) {
            // Called for the path it finds; the bytes it reads are dropped.
            files.push_back(maker::readGameFile(folder, name, maker::kLevelBytes).path);
        }
    }
    addSprites(folder, files);
    return files;
}

// Checks the list once, then writes its tours as a demo.
int checkWithDemo(const std::string& path, const std::string& demo_path, bool force) {
    // Compares by game name as well: a demo named like one of the levels or sprites could take
    // that file's place for the game.
    if (refuseSource(demo_path, filesOfList(path), true)) {
        return kUsageError;
    }
    std::error_code exists_failure;
    // symlink_status doesn't follow links, so a link that leads nowhere still counts as existing.
    // A path that can't be examined counts as absent, and the failure is left to show up when the
    // demo is saved. The test stands before checkList so that the refusal comes without the work
    // of checking.
    if (!force && fs::exists(fs::symlink_status(demo_path, exists_failure))) {
        return fail(demo_path + " exists (--force overwrites it)");
    }
    bool all_pass = true;
    const auto list = maker::checkList(path, true, all_pass);
    if (!list) {
        return fail("cannot read " + path);
    }
    std::string problem;
    // Runs even when some levels failed the check. The closing line then names the unfinished
    // ones, and the status is kLevelFails although the demo has been written.
    const auto demo = maker::recordTours(path, *list, problem);
    if (!demo) {
        return fail("no demo: " + problem);
    }
    if (const std::string error = quendrafel::saveDemo(demo_path, *demo, force); !error.empty()) {
        return fail(error);
    }
    const std::string unfinished = maker::unfinishedLevels(*list);
    std::printf("\ndemo %s: the tours of %zu %s, ending in %s%s%s\n", maker::shownName(demo_path).c_str(),
                list->entries.size(), maker::levelWord(list->entries.size()), quendrafel::endName(demo->end).c_str(),
                unfinished.empty() ? "" : "; left unfinished:", unfinished.c_str());
    return all_pass ? kSuccess : kLevelFails;
}

Run check(CLI::App& command) {
    struct Arguments {
        std::vector<std::string> files;
        bool plan = false;
        std::string demo;
        bool force = false;
    };
    auto arguments = std::make_shared<Arguments>();
    command.add_option("FILE", arguments->files, "a level list (LEV.INI) or a level file")->required();
    command.add_flag("--plan", arguments->plan, "print each tour: the keys of player 1 and when each flag falls");
    command.add_option("--demo", arguments->demo, "with --plan and one LEV.INI: write the tours as a demo")
        ->type_name("DEMO");
    command.add_flag("--force", arguments->force, "with --demo: write over an existing DEMO");
    return [arguments] {
        // An empty string means that --demo was not given.
        if (!arguments->demo.empty()) {
            // The plan is asked for because the demo is made of the tours, and a single list
            // because one demo is recorded from one list.
            if (!arguments->plan || arguments->files.size() != 1 || !isLevelList(arguments->files[0])) {
                return fail("--demo goes with --plan and one level list");
            }
            return checkWithDemo(arguments->files[0], arguments->demo, arguments->force);
        }
        // Refused rather than ignored, since without --demo there is nothing to overwrite.
        if (arguments->force) {
            return fail("--force goes with --demo");
        }
        // Two results are kept apart through the loop: whether the levels pass, and whether some
        // file could not be judged. A bad file doesn't end the loop, so the files after it still
        // get their reports.
        bool all_pass = true;
        bool unreadable = false;
        for (std::size_t i = 0; i < arguments->files.size(); ++i) {
            if (i > 0) {
                std::printf("\n");
            }
            const std::string& path = arguments->files[i];
            if (isLevelList(path)) {
                // Fresh for each list, then joined to the total below, so a later list that passes
                // can't cover up an earlier failure.
                bool list_passes = true;
                if (!maker::checkList(path, arguments->plan, list_passes)) {
                    fail("cannot read " + path);
                    unreadable = true;
                }
                all_pass = list_passes && all_pass;
                continue;
            }
            const maker::GameFile file = maker::readFileAt(path, maker::kLevelBytes);
            if (file.outcome != maker::GameFile::Outcome::kRead) {
                fail(cannotRead(file, path));
                unreadable = true;
                continue;
            }
            if (refuseTextMap(path, file.bytes)) {
                unreadable = true;
                continue;
            }
            std::printf("%s\n", maker::shownName(path).c_str());
            maker::Level level = maker::levelFromBytes(file.bytes);
            // levelFromBytes saw at most 540 bytes and would report a 600-byte file as 540, so the
            // whole length is put in afterwards.
            level.fileBytes = static_cast<std::size_t>(file.size);
            const auto report = maker::checkLevel(level, maker::Position::kAlone);
            std::fputs(maker::formatLevelReport(report, arguments->plan).c_str(), stdout);
            all_pass = maker::passes(report.verdict) && all_pass;
        }
        // Comes before the verdict: a run that skipped a file can't claim that the levels pass,
        // nor blame the levels.
        if (unreadable) {
            return kUsageError;
        }
        return all_pass ? kSuccess : kLevelFails;
    };
}

Run render(CLI::App& command) {
    struct Arguments {
        std::string level;
        std::string picture;
        std::string sprites;
        int scale = 1;
        bool firstFrame = false;
        bool crop = false;
    };
    auto arguments = std::make_shared<Arguments>();
    command.add_option("LEVEL", arguments->level, "the level file to draw")->required();
    command.add_option("PICTURE", arguments->picture, "the PNG to write, - for the standard output")->required();
    command
        .add_option("--sprites", arguments->sprites,
                    "the folder of Obj.spr, Stein.spr, Fahne.spr, Point.spr and Land.spr (default: the level's)")
        ->type_name("FOLDER");
    // CLI11 tests the range during the parse, so a scale outside 1 to 8 is turned down before the
    // drawing code runs.
    command.add_option("--scale", arguments->scale, "each pixel as N x N pixels")
        ->check(CLI::Range(1, 8))
        ->type_name("N");
    command.add_flag("--first-frame", arguments->firstFrame, "as the first frame of play shows it");
    command.add_flag("--crop", arguments->crop, "only the level's 600 x 360 pixels");
    return [arguments] {
        // The picture must not land on the level or on a sprite it is drawn from, so both go into
        // the list before the output is compared.
        std::vector<fs::path> sources{arguments->level};
        const fs::path sprite_folder =
            arguments->sprites.empty() ? fs::path(arguments->level).parent_path() : fs::path(arguments->sprites);
        addSprites(sprite_folder, sources);
        if (refuseSource(arguments->picture, sources, true)) {
            return kUsageError;
        }
        // These bytes serve to turn down unreadable files and text maps with a clear message. They
        // aren't passed on: renderLevel gets the path.
        const maker::GameFile bytes = readGameInput(arguments->level, maker::kLevelBytes);
        if (bytes.outcome != maker::GameFile::Outcome::kRead) {
            return fail(cannotRead(bytes, arguments->level));
        }
        if (refuseTextMap(arguments->level, bytes.bytes)) {
            return kUsageError;
        }
        maker::RenderRequest request;
        // Made absolute first, because the sprite folder is taken from it below: the parent path
        // of a bare `A.LEV` would be empty, that of its absolute form is the current folder.
        request.level = fs::absolute(arguments->level);
        request.spriteFolder =
            fs::absolute(arguments->sprites.empty() ? request.level.parent_path() : fs::path(arguments->sprites));
        request.firstFrame = arguments->firstFrame;
        request.crop = arguments->crop;
        const maker::Rendering rendering = maker::renderLevel(request);
        // Warnings go out before the error is looked at, so they are seen even when no picture
        // comes of it.
        for (const auto& warning : rendering.warnings) {
            warn(warning);
        }
        if (rendering.spriteMissing) {
            warn(maker::shippedSpritesHint());
        }
        if (!rendering.error.empty()) {
            return fail(rendering.error);
        }
        // The PNG is made in memory first, so a failure to encode it leaves an existing picture
        // file alone.
        const auto png = maker::encodePng(maker::scaled(rendering.picture, arguments->scale));
        if (!png.error.empty()) {
            return fail("cannot write " + arguments->picture + ": " + png.error);
        }
        const std::string written = maker::writeOutput(arguments->picture, png.bytes);
        return written.empty() ? kSuccess : fail(written);
    };
}

Run replay(CLI::App& command) {
    struct Arguments {
        std::string demo;
        std::string folder = ".";
        bool frames = false;
        bool force = false;
    };
    auto arguments = std::make_shared<Arguments>();
    command.add_option("DEMO", arguments->demo, "the demo file")->required();
    command.add_option("--folder", arguments->folder, "the game folder to replay in (default: the current one)")
        ->type_name("DIR");
    command.add_flag("--frames", arguments->frames, "also print the state of every frame while its picture is shown");
    command.add_flag("--force", arguments->force, "replay even when the folder's files differ from the demo's");
    return [arguments] {
        const quendrafel::DemoParse parsed = quendrafel::readDemoFile(arguments->demo);
        if (!parsed.demo) {
            // With a line number the message reads `name:12: reason`, without one `name: reason`.
            return fail(arguments->demo + (parsed.line > 0 ? ":" + std::to_string(parsed.line) : std::string{}) + ": " +
                        parsed.error);
        }
        std::error_code error;
        // The folder is tested in three steps, so that a missing one, one that can't be listed and
        // one that can't be entered each get their own message before the replay starts.
        if (!fs::is_directory(arguments->folder, error)) {
            return fail("no folder " + arguments->folder);
        }
        // The game looks its files up by listing the folder, and plays in it.
        const fs::directory_iterator listing(arguments->folder, error);
        if (error) {
            // systemReason takes errno values, and default_error_condition turns the platform's
            // own code into the matching one where there is one.
            return fail("cannot read the folder " + arguments->folder + ": " +
                        quendrafel::systemReason(error.default_error_condition().value()));
        }
        // Looking up "." inside the folder needs the right to enter it. On POSIX systems a folder
        // with read but no search permission can be listed and still fails here.
        static_cast<void>(fs::status(fs::path(arguments->folder) / ".", error));
        if (error) {
            return fail("cannot enter the folder " + arguments->folder + ": " +
                        quendrafel::systemReason(error.default_error_condition().value()));
        }
        const auto print_frame = [](const maker::FrameRecord& frame) {
            std::fputs(maker::formatFrame(frame).c_str(), stdout);
        };
        // A replay that runs for more than a few seconds says where it is.
        using Clock = std::chrono::steady_clock;
        // The first word comes no sooner than three seconds in, and the next ones at least three
        // seconds apart. The clock is looked at when the replay reports a read, so there may be
        // longer gaps.
        Clock::time_point next_word = Clock::now() + std::chrono::seconds(3);
        const std::uint64_t last_read = parsed.demo->end.reads;
        const auto tell_progress = [&](int level, std::uint64_t read) {
            if (Clock::now() >= next_word) {
                // Goes to standard error, to keep it out of the frames and the report on standard
                // output.
                std::fprintf(stderr, "%s: replaying level %d, read %llu of %llu\n", kProgram, level,
                             static_cast<unsigned long long>(read), static_cast<unsigned long long>(last_read));
                next_word = Clock::now() + std::chrono::seconds(3);
            }
        };
        // The lambda is wrapped in std::function because a bare lambda and nullptr have no common
        // type for the `?:`. Without --frames the replay gets an empty function. tell_progress
        // refers to locals of this function, so it must not be kept beyond this call.
        const maker::ReplayResult result =
            maker::replayDemo(*parsed.demo, arguments->folder, arguments->force,
                              arguments->frames ? std::function(print_frame) : nullptr, tell_progress);
        // A refusal means the folder doesn't match the demo, and is told apart from a replay that
        // ran but went differently, which ends in kLevelFails below.
        if (!result.refusal.empty()) {
            return fail(
                arguments->demo + " does not fit " + arguments->folder + ": " + result.refusal +
                " (--folder DIR replays it in the game folder it was recorded in; --force replays it here anyway)");
        }
        std::fputs(maker::formatReplay(result).c_str(), stdout);
        return result.asRecorded ? kSuccess : kLevelFails;
    };
}

// A word such as `level` that does nothing by itself and has commands below it.
struct Group {
    const char* name;
    const char* summary;
    const char* footer;
};

// run() adds these before the commands, as a command looks its group up by name. A group used in
// kCommands but absent here makes that lookup throw, which would end every run of the program,
// whichever command was given.
constexpr Group kGroups[] = {
    {"level", "level maps and level files", maker::kLevelHelp},
    {"sprite", "sprite pictures and sprite files", maker::kSpriteHelp},
};

// One row is enough to add a command: run() takes its place, its help and its arguments from here.
struct Command {
    const char* group;  // one of kGroups, or "" for a command of its own
    const char* name;
    const char* summary;
    const char* footer;
    // A plain function pointer, which lets the table be constexpr; what a command has to remember
    // lives in the Run it returns.
    Declare declare;
};

constexpr Command kCommands[] = {
    {"level", "build", "a text map to a 540-byte level file", maker::kLevelHelp, levelBuild},
    {"level", "show", "any level file back to a text map", maker::kLevelHelp, levelShow},
    {"sprite", "build", "a text picture to a 400-byte sprite file", maker::kSpriteHelp, spriteBuild},
    {"sprite", "show", "any sprite file back to a text picture", maker::kSpriteHelp, spriteShow},
    {"", "check", "what the game makes of a LEV.INI or level files, and a tour that proves each can be completed",
     maker::kCheckHelp, check},
    {"", "render", "a PNG of a level as the game draws it", maker::kRenderHelp, render},
    {"", "replay", "a recorded game (a demo) played again without a window", maker::kReplayHelp, replay},
};

// "quendrafel-maker level build"
std::string commandPath(const CLI::App* command) {
    // Walks up from the command and puts each parent in front: `build`, then `level build`, then
    // `quendrafel-maker level build`.
    std::string path = command->get_name();
    for (const CLI::App* up = command->get_parent(); up != nullptr; up = up->get_parent()) {
        path = up->get_name() + " " + path;
    }
    return path;
}

// The help of this very command, not of the command chosen below it.
std::string helpOf(const CLI::App* command) {
    // The full path is given as the name, so that the usage line can be typed as it stands.
    return command->get_formatter()->make_help(command, commandPath(command), CLI::AppFormatMode::Normal);
}

// The command the parse went deepest into, for a pointer to its help.
const CLI::App* deepestCommand(const CLI::App& app) {
    // get_subcommands() without an argument gives the commands met in the parse, not the declared
    // ones. It is therefore of use after a parse, including one that ended in an exception
    // partway, and gives the program itself when no command was reached.
    const CLI::App* at = &app;
    while (!at->get_subcommands().empty()) {
        at = at->get_subcommands().front();
    }
    return at;
}

// A word where a command must stand that names none: CLI11 would only say
// that a command is required.
std::string unknownCommand(const CLI::App& app, int argc, char** argv) {
    // Follows the words down the declared commands before any parsing; the empty filter in
    // get_subcommands({}) lists them all. It stops without complaint at an option or once a
    // command has none below it: in `level build a.txt b.lev` it ends at `a.txt`, which is an
    // argument. In `level biuld` it reports `biuld` as unknown in `quendrafel-maker level`.
    const CLI::App* at = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.empty() || word[0] == '-' || at->get_subcommands({}).empty()) {
            return {};
        }
        try {
            at = at->get_subcommand(word);
        } catch (const CLI::OptionNotFound&) {
            const std::string path = commandPath(at);
            return "no command \"" + word + "\" in " + path + " (see " + path + " --help)";
        }
    }
    return {};
}

int run(int argc, char** argv) {
    CLI::App app("quendrafel-maker: draw, convert, check and preview Quendrafel levels and sprites", kProgram);
    // These labels replace CLI11's own words in the help. TEXT, its type name for string options,
    // is replaced with nothing.
    app.get_formatter()->label("Usage", "usage");
    app.get_formatter()->label("Subcommands", "Commands");
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app.get_formatter()->label("SUBCOMMANDS", "COMMANDS");
    app.get_formatter()->label("TEXT", "");
    app.get_formatter()->column_width(24);
    app.set_version_flag("--version", std::string(kProgram) + " " + quendrafel::kVersion);
    // Exactly one command is wanted, here and again within each group.
    app.require_subcommand(1);
    // Options are -x and --name everywhere; on Windows CLI11 would take a
    // path such as /levels/a.txt for an option too.
    app.allow_windows_style_options(false);

    // The pointers belong to `app`, which is declared earlier and so outlives this list.
    std::vector<std::pair<CLI::App*, Run>> runs;
    for (const Group& group : kGroups) {
        CLI::App* added = app.add_subcommand(group.name, group.summary);
        added->footer(group.footer);
        added->require_subcommand(1);
    }
    for (const Command& command : kCommands) {
        // An empty group name hangs the command on the program itself.
        CLI::App* parent = *command.group == '\0' ? &app : app.get_subcommand(command.group);
        CLI::App* added = parent->add_subcommand(command.name, command.summary);
        added->footer(command.footer);
        // Every command declares its arguments on every run, since the parser has to know them
        // before it can tell which one is meant. The Run is kept here and called after the parse,
        // when its arguments are filled in.
        runs.emplace_back(added, command.declare(*added));
    }

    std::vector<std::string> help_words;
    // Has no entry in `runs`; it is dealt with apart, ahead of the loop that looks for the chosen
    // command.
    CLI::App* help = app.add_subcommand("help", "this text, or the help of a command (help level build)");
    help->add_option("COMMAND", help_words, "a command");
    help->footer("");

    // Has to come before the parse, which would throw its own, vaguer error for the same word.
    if (const std::string unknown = unknownCommand(app, argc, argv); !unknown.empty()) {
        return fail(unknown);
    }
    // In CLI11 the calls for help and version are themselves kinds of ParseError, so their
    // handlers must stand before the general one; otherwise --help would be reported as a mistake.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(helpOf(deepestCommand(app)).c_str(), stdout);
        return kSuccess;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return kSuccess;
    } catch (const CLI::ParseError& error) {
        const std::string where = commandPath(deepestCommand(app));
        std::fprintf(stderr, "%s: %s (see %s --help)\n", where.c_str(), error.what(), where.c_str());
        return kUsageError;
    }

    if (help->parsed()) {
        // Starts at the program and goes one command down per word: `help level build` ends at
        // `build`, and `help` alone shows the program's own help.
        const CLI::App* wanted = &app;
        for (const std::string& word : help_words) {
            try {
                wanted = wanted->get_subcommand(word);
            } catch (const CLI::OptionNotFound&) {
                return fail("no command \"" + word + "\" (see " + kProgram + " --help)");
            }
        }
        std::fputs(helpOf(wanted).c_str(), stdout);
        return kSuccess;
    }
    // Holds just the commands that do something, not the groups, so for `level show` it is `show`
    // that is found and run.
    for (const auto& [command, what_runs] : runs) {
        if (command->parsed()) {
            return what_runs();
        }
    }
    return fail("no command chosen (see " + std::string(kProgram) + " --help)");
}

}  // namespace

int main(int argc, char** argv) {
    // Exceptions not handled further down, such as those of filesystem calls made without an error
    // code, end as a one-line message and status 2 instead of an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& failure) {
        return fail(failure.what());
    }
}
