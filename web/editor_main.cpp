// The level editor's WebAssembly (web/editor.js): the maker's rules for
// levels, sprites, level lists and text maps, and the game's own drawing of
// a level, called by the page over files in this module's memory. No game is
// played here; the page plays in the game's own module.
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
// Built natively for the fuzz target of its zip and folder opening.
#define EMSCRIPTEN_KEEPALIVE
#endif

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "services/file_system.hpp"
#include "services/files.hpp"
#include "services/memory_folder.hpp"
#include "tools/maker/char_grid.hpp"
#include "tools/maker/check_printing.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/level_check.hpp"
#include "tools/maker/level_list_text.hpp"
#include "tools/maker/level_map.hpp"
#include "tools/maker/render.hpp"
#include "tools/maker/replay.hpp"
#include "tools/maker/sprite_map.hpp"
#include "tools/maker/zip_reader.hpp"

#ifdef __EMSCRIPTEN__
#include "web/campaign_files.hpp"
#endif

using nlohmann::json;
using namespace quendrafel::maker;
using quendrafel::FileLookup;
using quendrafel::lookUpFile;
using quendrafel::upperCaseName;

namespace {

// A text file larger than this is no map or picture: not read.
constexpr std::size_t kLongestTextFile = 64 * 1024;

// The page's folder for drawing: the level as LEVEL.LEV beside the sprites.
constexpr const char* kDrawFolder = "/draw";

std::string reply;  // what the last call returns to the page, kept until the next
std::vector<std::uint8_t> picture;

// The checker's reports of the levels checked so far, by all that decides
// one: whether the level is a list's first, what player 1 brings into it,
// its file's length and its cells. A check after an edit decides afresh only
// the levels that changed, and those that the change brings other lives or
// points.
std::map<std::string, LevelReport> checkedLevels;
// More kept than this, and the oldest are as likely wanted as any: all go.
constexpr std::size_t kMostCheckedLevels = 4 * quendrafel::kMostLevels;

std::string checkKey(const Level& level, Position position, const Arrival& arrival) {
    std::string key;
    for (const int number : {static_cast<int>(position), arrival.purse.lives, arrival.purse.points, arrival.purse.bonus,
                             arrival.richest.lives, arrival.richest.points, arrival.richest.bonus, arrival.guessedAfter,
                             static_cast<int>(level.fileBytes)}) {
        key += std::to_string(number) + " ";
    }
    for (const int cell : level.cells) {
        key += static_cast<char>(cell);
    }
    return key;
}

// In the check's worker: each level decided, or found decided, as it goes.
#ifdef __EMSCRIPTEN__
EM_JS(void, tellCheckProgress, (int levels_done, int levels_fresh), {
    if (Module["onCheckProgress"])
        Module["onCheckProgress"](levels_done, levels_fresh);
});
#else
void tellCheckProgress(int /*levels_done*/, int /*levels_fresh*/) {}
#endif

// A file's bytes as the page's text: each byte one code unit (U+0000 to
// U+00FF), as the page gives names back.
std::string pageText(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

json byteArray(std::string_view bytes) {
    json out = json::array();
    for (const char c : bytes) {
        out.push_back(static_cast<unsigned char>(c));
    }
    return out;
}

json textArray(const std::vector<std::string>& texts) {
    json out = json::array();
    for (const std::string& text : texts) {
        out.push_back(pageText(text));
    }
    return out;
}

const char* answer(std::string text) {
    reply = std::move(text);
    return reply.c_str();
}
const char* answer(const json& value) { return answer(value.dump()); }

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    if (text.empty()) {
        return lines;
    }
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        lines.emplace_back(text.substr(start, end - start));
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// A file's name without its extension, and its extension with the dot:
// "Stein.txt" is "Stein" and ".txt".
std::string stemOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}
std::string extensionOf(const std::string& name) { return name.substr(stemOf(name).size()); }

// The names of the files lying in `folder` whose extension is `extension`
// (in lower case) without regard to case, in name order.
std::vector<std::string> filesIn(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    for (const std::string& name : quendrafel::file_system::folderNames(folder).value_or(std::vector<std::string>{})) {
        if (lowerCase(extensionOf(name)) == extension &&
            quendrafel::file_system::lookAt(folder + "/" + name).kind == quendrafel::file_system::EntryKind::File) {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The sprite file a picture's file name stands for: the file's own stem
// (Stein.txt) or the campaign's source name (stone.txt); "" for neither.
std::string spriteOfPicture(const std::string& stem) {
    static const std::map<std::string, std::string> kSourceNames{{"craft", "Obj.spr"},
                                                                 {"stone", "Stein.spr"},
                                                                 {"flag", "Fahne.spr"},
                                                                 {"point", "Point.spr"},
                                                                 {"pad", "Land.spr"}};
    const std::string lower = lowerCase(stem);
    for (const SpriteFile& sprite : kSpriteFiles) {
        if (lowerCase(stemOf(sprite.name)) == lower) {
            return sprite.name;
        }
    }
    const auto found = kSourceNames.find(lower);
    return found == kSourceNames.end() ? "" : found->second;
}

// The text maps and pictures lying in the folder itself, in name order.
json textMapsIn(const std::string& folder) {
    json out = json::array();
    for (const std::string& file : filesIn(folder, ".txt")) {
        json map{{"file", pageText(file)}};
        const quendrafel::FileStart start = quendrafel::readFileStart(folder + "/" + file, kLongestTextFile);
        if (start.size > kLongestTextFile) {
            map["error"] = pageText(file + ": too large for a map or a picture");
            out.push_back(std::move(map));
            continue;
        }
        const std::string& bytes = start.bytes;
        const std::string sprite = spriteOfPicture(stemOf(file));
        try {
            if (!looksLikeTextMap(bytes)) {
                throw std::runtime_error(file + ": not a text map");
            }
            if (!sprite.empty()) {
                map["sprite"] = sprite;
                map["bytes"] = byteArray(buildSpriteFile(bytes, file));
            } else {
                map["level"] = pageText(upperCaseName(stemOf(file)) + ".LEV");
                map["bytes"] = byteArray(buildLevelFile(bytes, file));
            }
        } catch (const std::exception& failure) {
            map["error"] = pageText(failure.what());
        }
        out.push_back(std::move(map));
    }
    return out;
}

json placeArray(const std::vector<Place>& places) {
    json out = json::array();
    for (const Place& place : places) {
        out.push_back({place.column, place.row});
    }
    return out;
}

// What the page draws of a level's check on its map: the tour's path (the
// craft's centre, frame by frame, in playfield pixels), the stones it flies
// into, and the flags that only a flight through stones reaches.
json checkMarks(const ListEntry& entry) {
    json marks{{"path", json::array()}, {"stones", json::array()}, {"walled", json::array()}};
    if (!entry.level) {
        return marks;
    }
    // The search's own finding, kept with the report: no search again.
    if (entry.report.facts) {
        marks["walled"] = placeArray(entry.report.facts->walledIn);
    }
    if (!entry.report.tour) {
        return marks;
    }
    std::vector<Place> stones;
    for (const CellEvent& stone : entry.report.tour->stones) {
        stones.push_back(stone.cell);
    }
    marks["stones"] = placeArray(stones);
    json& path = marks["path"];
    playSolo(*entry.level, entry.report.tour->keys, [&path](const FrameState& frame) {
        path.push_back({frame.x, frame.y});
    });
    return marks;
}

// The list checked with the reports kept from earlier checks, each level
// told to the page as it is decided; `levels_fresh` counts those decided anew.
std::optional<ListReport> checkRemembering(const std::string& list_path, int& levels_fresh) {
    int levels_done = 0;
    return checkLevelList(list_path, [&](const Level& level, Position position, const Arrival& arrival) {
        const std::string key = checkKey(level, position, arrival);
        auto found = checkedLevels.find(key);
        if (found == checkedLevels.end()) {
            if (checkedLevels.size() >= kMostCheckedLevels) {
                checkedLevels.clear();
            }
            found = checkedLevels.emplace(key, checkLevel(level, position, arrival)).first;
            ++levels_fresh;
        }
        tellCheckProgress(++levels_done, levels_fresh);
        return found->second;
    });
}

std::string fileProblem(const GameFile& file, const std::string& name) {
    switch (file.outcome) {
        case GameFile::Outcome::kMissing:
            return name + " is missing: the game creates it empty";
        case GameFile::Outcome::kStops:
            return name + ": " + file.problem;
        case GameFile::Outcome::kRead:
            break;
    }
    return "";
}

}  // namespace

// NOLINTBEGIN(readability-identifier-naming): names that JavaScript sees
extern "C" {

// The page's files in this module's memory: `size` bytes at `bytes` put at
// `path` ("/" between folders; a file there is replaced), and a file or a
// folder with all in it taken away. False where the path cannot be a file's.
EMSCRIPTEN_KEEPALIVE bool editorPutFile(const char* path, const char* bytes, int size) {
    return quendrafel::memory_folder::putFile(path, std::string(bytes, static_cast<std::size_t>(size)));
}
EMSCRIPTEN_KEEPALIVE void editorRemove(const char* path) { quendrafel::memory_folder::remove(path); }

#ifdef __EMSCRIPTEN__
// The shipped campaign, compiled in, as the folder /campaign: a new
// folder's sprites.
EMSCRIPTEN_KEEPALIVE void editorPutCampaign() {
    for (std::size_t i = 0; i < kCampaignFileCount; ++i) {
        const CampaignFile& file = kCampaignFiles[i];
        quendrafel::memory_folder::putFile(std::string("/campaign/") + file.name,
                                           std::string(reinterpret_cast<const char*>(file.bytes), file.size));
    }
}
#endif

// The map legend: [{symbol, value, name}], in the help's order.
EMSCRIPTEN_KEEPALIVE const char* editorLegend() {
    json out = json::array();
    for (const LegendEntry& entry : kLevelLegend) {
        out.push_back({{"symbol", std::string(1, entry.symbol)}, {"value", entry.cell}, {"name", entry.name}});
    }
    return answer(out);
}

// The five sprite files in the game's order: [{name, draws}].
EMSCRIPTEN_KEEPALIVE const char* editorSpriteFiles() {
    json out = json::array();
    for (const SpriteFile& sprite : kSpriteFiles) {
        out.push_back({{"name", sprite.name}, {"draws", sprite.draws}});
    }
    return answer(out);
}

// The most names the game reads from a list.
EMSCRIPTEN_KEEPALIVE int editorMostLevels() { return quendrafel::kMostLevels; }

// Where in a level file the cell of column 1..30, row 1..18 lies.
EMSCRIPTEN_KEEPALIVE int editorCellIndex(int column, int row) { return Level::index(column, row); }

// A sprite file's pixels as the game draws them, row by row: [y][x] as 0 or 1.
EMSCRIPTEN_KEEPALIVE const char* editorSpritePixels(const char* bytes, int size) {
    const SpritePixels pixels = spriteFromBytes(std::string_view(bytes, static_cast<std::size_t>(size)));
    json out = json::array();
    for (const auto& row : pixels) {
        for (const int pixel : row) {
            out.push_back(pixel);
        }
    }
    return answer(out);
}

// The sprite file of a picture of 20 lines of 20 '#' (white) or '.' (black),
// as 400 bytes of 0 and 1.
EMSCRIPTEN_KEEPALIVE const char* editorSpriteFile(const char* picture) {
    return answer(byteArray(buildSpriteFile(picture, "sprite")));
}

// Draws /draw/LEVEL.LEV with the sprite files of /draw as the game builds its
// playfield: 600 x 360 bytes of 0 and 1, or 0 with editorError() saying why.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* editorDraw() {
    const Rendering drawn = renderLevel({std::string(kDrawFolder) + "/LEVEL.LEV", kDrawFolder, false, true});
    if (!drawn.error.empty()) {
        reply = drawn.error;
        return nullptr;
    }
    picture = drawn.picture.pixels;
    return picture.data();
}

EMSCRIPTEN_KEEPALIVE const char* editorError() { return reply.c_str(); }

// What the page shows beside a level: its counts and the map's warnings.
EMSCRIPTEN_KEEPALIVE const char* editorLevelFacts(const char* bytes, int size) {
    const Level level = levelFromBytes(std::string_view(bytes, static_cast<std::size_t>(size)));
    std::map<int, int> counts;
    for (const int value : level.cells) {
        ++counts[value];
    }
    return answer(json{{"flags", counts[kFlag]},
                       {"points", counts[kPoint]},
                       {"pads", counts[kPad]},
                       {"stones", counts[kStone]},
                       {"starts", counts[kStart]},
                       {"warnings", textArray(mapWarnings(level))}});
}

// Whether `name` can be a level's name beside `others` (one a line):
// {problem} refuses it, {warning} takes it with a word; both "" for a good name.
EMSCRIPTEN_KEEPALIVE const char* editorNameProblem(const char* name, const char* others) {
    const std::string_view text(name);
    // A browser's text is Unicode; the list's names are bytes of code page
    // 437. Plain ASCII means the same in both.
    if (std::any_of(text.begin(), text.end(), [](char c) { return c < 0x20 || c >= 0x7F; })) {
        return answer(
            json{{"problem", "the editor names levels in plain ASCII letters, digits and signs"}, {"warning", ""}});
    }
    // The editor's folder holds each file once: a level cannot share the
    // list's or a sprite's file.
    std::vector<std::string> taken = linesOf(others);
    taken.emplace_back("LEV.INI");
    for (const SpriteFile& sprite : kSpriteFiles) {
        taken.emplace_back(sprite.name);
    }
    return answer(json{{"problem", levelNameProblem(text, taken)}, {"warning", levelNameWarning(text)}});
}

// "" when `name` can name the saved zip's folder: one part that a level
// could be named, so that every system unpacks it as it is.
EMSCRIPTEN_KEEPALIVE const char* editorFolderNameProblem(const char* name) {
    const std::string_view text(name);
    if (std::any_of(text.begin(), text.end(), [](char c) { return c < 0x20 || c >= 0x7F; })) {
        return answer(std::string("the editor names folders in plain ASCII letters, digits and signs"));
    }
    if (text.find_first_of("\\/") != std::string_view::npos) {
        return answer(std::string("a folder's name is one name, without \\ or /"));
    }
    return answer(levelNameProblem(text, {}));
}

// LEV.INI for the names, one a line.
EMSCRIPTEN_KEEPALIVE const char* editorListText(const char* names) { return answer(levelListBytes(linesOf(names))); }

// A level file's map, or a sprite file's picture, as the maker's text.
EMSCRIPTEN_KEEPALIVE const char* editorMapText(const char* bytes, int size) {
    return answer(showLevelFile(std::string_view(bytes, static_cast<std::size_t>(size))));
}
EMSCRIPTEN_KEEPALIVE const char* editorPictureText(const char* bytes, int size) {
    return answer(showSpriteFile(std::string_view(bytes, static_cast<std::size_t>(size)), false));
}

// A game folder in this module's memory as the game would read it: the list's
// names, each level's bytes (a short or missing file filled with empty
// cells, as the game draws it), the sprite files with the names the folder
// gives them, and the text maps and pictures beside them built by the
// maker's rules.
EMSCRIPTEN_KEEPALIVE const char* editorOpenFolder(const char* folder_name) {
    const std::string folder(folder_name);
    const FileLookup list_file = lookUpFile("LEV.INI", folder);
    const bool has_list = list_file.outcome == FileLookup::Outcome::Found;
    std::vector<std::string> notes;
    json levels = json::array();
    const auto add_level = [&levels](const std::string& name, std::string bytes) {
        bytes.resize(kLevelBytes, static_cast<char>(kEmpty));
        levels.push_back({{"name", pageText(name)}, {"bytes", byteArray(bytes)}});
    };
    if (has_list) {
        const std::optional<LevelList> list = readLevelListFile(list_file.path);
        if (list && list->fatalError) {
            notes.push_back("LEV.INI: " + list->fatalReason);
        }
        for (const std::string& name : list ? list->names : std::vector<std::string>{}) {
            const GameFile file = readGameFile(folder, name, kLevelBytes);
            if (const std::string problem = fileProblem(file, name); !problem.empty()) {
                notes.push_back(problem);
            } else if (file.bytes.size() < static_cast<std::size_t>(kLevelBytes)) {
                notes.push_back(name + " is short: its missing cells are empty");
            }
            add_level(name, file.outcome == GameFile::Outcome::kRead ? file.bytes : "");
        }
    } else {
        // Without a list, the level files lying in the folder, in name order.
        for (const std::string& name : filesIn(folder, ".lev")) {
            add_level(name, readFileAt(folder + "/" + name, kLevelBytes).bytes);
        }
    }
    json sprites = json::array();
    for (const SpriteFile& sprite : kSpriteFiles) {
        const GameFile file = readGameFile(folder, sprite.name, kSpriteBytes);
        if (file.outcome != GameFile::Outcome::kRead) {
            continue;
        }
        // Pixels missing from a short file are white, as the game draws them.
        std::string bytes = file.bytes;
        bytes.resize(kSpriteBytes, 1);
        // The file keeps the name the folder gave it: saved over the folder,
        // it replaces that file rather than lying beside it.
        sprites.push_back(
            {{"name", sprite.name}, {"file", pageText(file.path.filename().string())}, {"bytes", byteArray(bytes)}});
    }
    return answer(json{{"levels", std::move(levels)},
                       {"list", has_list},
                       {"sprites", std::move(sprites)},
                       {"maps", textMapsIn(folder)},
                       {"notes", textArray(notes)}});
}

// The zip of `size` bytes at `bytes` unpacked into the new folder `folder_name`,
// read with the zip reader's bounds: {files, leftOut, top} (top the folder
// around everything, dropped from the paths, or "") or {error}; after an
// error the folder may hold some of the files.
EMSCRIPTEN_KEEPALIVE const char* editorOpenZip(const char* bytes, int size, const char* folder_name) {
    const std::string folder(folder_name);
    std::string write_problem;
    const ZipRead read = readZip(std::string_view(bytes, static_cast<std::size_t>(size)), [&](ZipFile&& file) {
        if (!quendrafel::memory_folder::putFile(folder + "/" + file.path, std::move(file.bytes)) &&
            write_problem.empty()) {
            write_problem = file.path + " could not be written in the page's memory";
        }
    });
    const std::string problem = read.error.empty() ? write_problem : read.error;
    if (!problem.empty()) {
        return answer(json{{"error", pageText(problem)}});
    }
    return answer(
        json{{"files", read.filesRead}, {"leftOut", textArray(read.leftOut)}, {"top", pageText(read.topFolder)}});
}

// A text map as a level file: {bytes} or {error}.
EMSCRIPTEN_KEEPALIVE const char* editorBuildMap(const char* text, const char* file) {
    try {
        return answer(json{{"bytes", byteArray(buildLevelFile(text, file))}});
    } catch (const std::exception& failure) {
        return answer(json{{"error", pageText(failure.what())}});
    }
}

// The checker over the folder's LEV.INI: the list's findings and, for each
// level, its verdict and the report `check` prints, and how many levels were
// decided afresh, not found decided. {error} when the list cannot be read.
EMSCRIPTEN_KEEPALIVE const char* editorCheck(const char* folder_name) {
    int levels_fresh = 0;
    const std::optional<ListReport> list = checkRemembering(std::string(folder_name) + "/LEV.INI", levels_fresh);
    if (!list) {
        return answer(json{{"error", "no LEV.INI to check"}});
    }
    std::vector<std::string> findings;
    for (const Finding& finding : list->findings) {
        findings.push_back(formatFinding(finding));
    }
    json levels = json::array();
    for (const ListEntry& entry : list->entries) {
        // The verdict as `check` words it: the last line of its report.
        const std::string report = formatLevelReport(entry.report, false);
        const std::size_t verdict_at = report.rfind("=> ");
        const std::string verdict = verdict_at == std::string::npos
                                        ? std::string(verdictText(entry.report.verdict))
                                        : report.substr(verdict_at + 3, report.find('\n', verdict_at) - verdict_at - 3);
        levels.push_back({{"name", pageText(entry.name)},
                          {"reached", entry.reached},
                          {"verdict", pageText(verdict)},
                          {"passes", passes(entry.report.verdict)},
                          {"tour", entry.report.tour.has_value()},
                          {"marks", checkMarks(entry)},
                          {"report", pageText(report)}});
    }
    return answer(json{{"findings", textArray(findings)},
                       {"campaign", textArray(campaignLines(list->campaign))},
                       {"winnable", list->campaign.winnable},
                       {"levels", std::move(levels)},
                       {"fresh", levels_fresh}});
}

// The tours of the folder's list as a demo of the whole game, as `check
// --plan --demo` writes it: {demo} or {error}.
EMSCRIPTEN_KEEPALIVE const char* editorTourDemo(const char* folder_name) {
    const std::string list_path = std::string(folder_name) + "/LEV.INI";
    int levels_fresh = 0;
    const std::optional<ListReport> list = checkRemembering(list_path, levels_fresh);
    if (!list) {
        return answer(json{{"error", "no LEV.INI to check"}});
    }
    std::string problem;
    const std::optional<quendrafel::Demo> demo = recordTours(list_path, *list, problem);
    if (!demo) {
        return answer(json{{"error", pageText(problem)}});
    }
    return answer(json{{"demo", pageText(quendrafel::writeDemo(*demo))}});
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
