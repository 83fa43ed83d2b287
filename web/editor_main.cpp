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
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "services/files.hpp"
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

namespace fs = std::filesystem;
using namespace quendrafel::maker;
using quendrafel::FileLookup;
using quendrafel::lookUpFile;
using quendrafel::upperCaseName;

namespace {

// A text file larger than this is no map or picture: not read.
constexpr std::uintmax_t kLongestTextFile = 64 * 1024;

// The page's folder for drawing: the level as LEVEL.LEV beside the sprites.
constexpr const char* kDrawFolder = "/draw";

std::string reply;  // what the last call returns to the page, kept until the next
std::vector<std::uint8_t> picture;

std::string jsonText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (code < 0x20 || code >= 0x7F) {
            // Bytes, not characters: the page gets each as one code unit.
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string byteArray(std::string_view bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += (i == 0 ? "" : ",") + std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    return out + "]";
}

std::string textArray(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += (i == 0 ? "" : ",") + jsonText(texts[i]);
    }
    return out + "]";
}

const char* answer(std::string text) {
    reply = std::move(text);
    return reply.c_str();
}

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
        if (lowerCase(fs::path(sprite.name).stem().string()) == lower) {
            return sprite.name;
        }
    }
    const auto found = kSourceNames.find(lower);
    return found == kSourceNames.end() ? "" : found->second;
}

std::string readSmallFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The text maps and pictures lying in the folder itself, in name order.
std::string textMapsIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && lowerCase(entry.path().extension().string()) == ".txt") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::string out = "[";
    for (const fs::path& path : files) {
        const std::string file = path.filename().string();
        out += (out.size() == 1 ? "{" : ",{") + std::string("\"file\":") + jsonText(file);
        if (fs::file_size(path, error) > kLongestTextFile) {
            out += ",\"error\":" + jsonText(file + ": too large for a map or a picture") + "}";
            continue;
        }
        const std::string bytes = readSmallFile(path);
        const std::string sprite = spriteOfPicture(path.stem().string());
        try {
            if (!looksLikeTextMap(bytes)) {
                throw std::runtime_error(file + ": not a text map");
            }
            if (!sprite.empty()) {
                out += ",\"sprite\":" + jsonText(sprite) + ",\"bytes\":" + byteArray(buildSpriteFile(bytes, file));
            } else {
                out += ",\"level\":" + jsonText(upperCaseName(path.stem().string()) + ".LEV") +
                       ",\"bytes\":" + byteArray(buildLevelFile(bytes, file));
            }
        } catch (const std::exception& failure) {
            out += ",\"error\":" + jsonText(failure.what());
        }
        out += "}";
    }
    return out + "]";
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

// The map legend: [{symbol, value, name}], in the help's order.
EMSCRIPTEN_KEEPALIVE const char* editorLegend() {
    std::string out = "[";
    for (const LegendEntry& entry : kLevelLegend) {
        out += (out.size() == 1 ? "{" : ",{") + std::string("\"symbol\":") + jsonText(std::string(1, entry.symbol)) +
               ",\"value\":" + std::to_string(entry.cell) + ",\"name\":" + jsonText(entry.name) + "}";
    }
    return answer(out + "]");
}

// The five sprite files in the game's order: [{name, draws}].
EMSCRIPTEN_KEEPALIVE const char* editorSpriteFiles() {
    std::string out = "[";
    for (const SpriteFile& sprite : kSpriteFiles) {
        out += (out.size() == 1 ? "{" : ",{") + std::string("\"name\":") + jsonText(sprite.name) +
               ",\"draws\":" + jsonText(sprite.draws) + "}";
    }
    return answer(out + "]");
}

// The most names the game reads from a list.
EMSCRIPTEN_KEEPALIVE int editorMostLevels() { return quendrafel::kMostLevels; }

// Where in a level file the cell of column 1..30, row 1..18 lies.
EMSCRIPTEN_KEEPALIVE int editorCellIndex(int column, int row) { return Level::index(column, row); }

// A sprite file's pixels as the game draws them, row by row: [y][x] as 0 or 1.
EMSCRIPTEN_KEEPALIVE const char* editorSpritePixels(const char* bytes, int size) {
    const SpritePixels pixels = spriteFromBytes(std::string_view(bytes, static_cast<std::size_t>(size)));
    std::string out = "[";
    for (const auto& row : pixels) {
        for (const int pixel : row) {
            out += (out.size() == 1 ? "" : ",") + std::to_string(pixel);
        }
    }
    return answer(out + "]");
}

// The sprite file with the pixel at x, y turned to the other colour, as 400
// bytes of 0 and 1.
EMSCRIPTEN_KEEPALIVE const char* editorFlipPixel(const char* bytes, int size, int x, int y) {
    SpritePixels pixels = spriteFromBytes(std::string_view(bytes, static_cast<std::size_t>(size)));
    auto& pixel = pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    pixel = 1 - pixel;
    std::string text;
    for (const auto& row : pixels) {
        for (const int value : row) {
            text += value != 0 ? '#' : '.';
        }
        text += '\n';
    }
    return answer(byteArray(buildSpriteFile(text, "sprite")));
}

// Draws /draw/LEVEL.LEV with the sprite files of /draw as the game builds its
// playfield: 600 x 360 bytes of 0 and 1, or 0 with editorError() saying why.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* editorDraw() {
    const Rendering drawn = renderLevel({fs::path(kDrawFolder) / "LEVEL.LEV", kDrawFolder, false, true});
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
    return answer("{\"flags\":" + std::to_string(counts[kFlag]) + ",\"points\":" + std::to_string(counts[kPoint]) +
                  ",\"pads\":" + std::to_string(counts[kPad]) + ",\"stones\":" + std::to_string(counts[kStone]) +
                  ",\"starts\":" + std::to_string(counts[kStart]) + ",\"warnings\":" + textArray(mapWarnings(level)) +
                  "}");
}

// "" when `name` can be a level's name beside `others` (one a line).
EMSCRIPTEN_KEEPALIVE const char* editorNameProblem(const char* name, const char* others) {
    const std::string_view text(name);
    // A browser's text is Unicode; the list's names are bytes of code page
    // 437. Plain ASCII means the same in both.
    if (std::any_of(text.begin(), text.end(), [](char c) { return c < 0x20 || c >= 0x7F; })) {
        return answer("the editor names levels in plain ASCII letters, digits and signs");
    }
    // The editor's folder holds each file once: a level cannot share the
    // list's or a sprite's file.
    std::vector<std::string> taken = linesOf(others);
    taken.emplace_back("LEV.INI");
    for (const SpriteFile& sprite : kSpriteFiles) {
        taken.emplace_back(sprite.name);
    }
    return answer(levelNameProblem(text, taken));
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
// cells, as the game draws it), the sprite files, and the text maps and
// pictures beside them built by the maker's rules.
EMSCRIPTEN_KEEPALIVE const char* editorOpenFolder(const char* folder_name) {
    const fs::path folder(folder_name);
    std::string out = "{";
    const FileLookup list_file = lookUpFile("LEV.INI", folder.string());
    std::vector<std::string> notes;
    out += "\"levels\":[";
    if (list_file.outcome == FileLookup::Outcome::Found) {
        const std::optional<LevelList> list = readLevelListFile(list_file.path);
        if (list && list->fatalError) {
            notes.push_back("LEV.INI: " + list->fatalReason);
        }
        bool first = true;
        for (const std::string& name : list ? list->names : std::vector<std::string>{}) {
            const GameFile file = readGameFile(folder, name, kLevelBytes);
            std::string bytes = file.outcome == GameFile::Outcome::kRead ? file.bytes : "";
            if (const std::string problem = fileProblem(file, name); !problem.empty()) {
                notes.push_back(problem);
            } else if (bytes.size() < static_cast<std::size_t>(kLevelBytes)) {
                notes.push_back(name + " is short: its missing cells are empty");
            }
            bytes.resize(kLevelBytes, static_cast<char>(kEmpty));
            out += (first ? "{" : ",{") + std::string("\"name\":") + jsonText(name) + ",\"bytes\":" + byteArray(bytes) +
                   "}";
            first = false;
        }
    }
    // Without a list, the level files lying in the folder, in name order.
    if (list_file.outcome != FileLookup::Outcome::Found) {
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.is_regular_file() && lowerCase(entry.path().extension().string()) == ".lev") {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        bool first = true;
        for (const fs::path& path : files) {
            std::string bytes = readFileAt(path, kLevelBytes).bytes;
            bytes.resize(kLevelBytes, static_cast<char>(kEmpty));
            out += (first ? "{" : ",{") + std::string("\"name\":") + jsonText(path.filename().string()) +
                   ",\"bytes\":" + byteArray(bytes) + "}";
            first = false;
        }
    }
    out += "],\"list\":" + std::string(list_file.outcome == FileLookup::Outcome::Found ? "true" : "false");
    out += ",\"sprites\":[";
    bool first = true;
    for (const SpriteFile& sprite : kSpriteFiles) {
        const GameFile file = readGameFile(folder, sprite.name, kSpriteBytes);
        if (file.outcome != GameFile::Outcome::kRead) {
            continue;
        }
        // Pixels missing from a short file are white, as the game draws them.
        std::string bytes = file.bytes;
        bytes.resize(kSpriteBytes, 1);
        out += (first ? "{" : ",{") + std::string("\"name\":") + jsonText(sprite.name) +
               ",\"bytes\":" + byteArray(bytes) + "}";
        first = false;
    }
    out += "],\"maps\":" + textMapsIn(folder) + ",\"notes\":" + textArray(notes) + "}";
    return answer(out);
}

// The zip of `size` bytes at `bytes` unpacked into the new folder `folder_name`,
// read with the zip reader's bounds: {files, leftOut, top} (top the folder
// around everything, dropped from the paths, or "") or {error}; after an
// error the folder may hold some of the files.
EMSCRIPTEN_KEEPALIVE const char* editorOpenZip(const char* bytes, int size, const char* folder_name) {
    const fs::path folder(folder_name);
    std::error_code error;
    fs::create_directories(folder, error);
    std::string write_problem;
    const ZipRead read = readZip(std::string_view(bytes, static_cast<std::size_t>(size)), [&](ZipFile&& file) {
        const fs::path path = folder / file.path;
        fs::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        if (!out && write_problem.empty()) {
            write_problem = file.path + " could not be written in the page's memory";
        }
    });
    const std::string problem = read.error.empty() ? write_problem : read.error;
    if (!problem.empty()) {
        return answer("{\"error\":" + jsonText(problem) + "}");
    }
    return answer("{\"files\":" + std::to_string(read.filesRead) + ",\"leftOut\":" + textArray(read.leftOut) +
                  ",\"top\":" + jsonText(read.topFolder) + "}");
}

// A text map as a level file: {bytes} or {error}.
EMSCRIPTEN_KEEPALIVE const char* editorBuildMap(const char* text, const char* file) {
    try {
        return answer("{\"bytes\":" + byteArray(buildLevelFile(text, file)) + "}");
    } catch (const std::exception& failure) {
        return answer("{\"error\":" + jsonText(failure.what()) + "}");
    }
}

// The checker over the folder's LEV.INI: the list's findings and, for each
// level, its verdict and the report `check` prints. {error} when the list
// cannot be read.
EMSCRIPTEN_KEEPALIVE const char* editorCheck(const char* folder_name) {
    const std::optional<ListReport> list = checkLevelList(fs::path(folder_name) / "LEV.INI");
    if (!list) {
        return answer("{\"error\":\"no LEV.INI to check\"}");
    }
    std::vector<std::string> findings;
    for (const Finding& finding : list->findings) {
        findings.push_back(formatFinding(finding));
    }
    std::string out = "{\"findings\":" + textArray(findings) +
                      ",\"campaign\":" + textArray(campaignLines(list->campaign)) +
                      ",\"winnable\":" + (list->campaign.winnable ? "true" : "false") + ",\"levels\":[";
    bool first = true;
    for (const ListEntry& entry : list->entries) {
        // The verdict as `check` words it: the last line of its report.
        const std::string report = formatLevelReport(entry.report, false);
        const std::size_t verdict_at = report.rfind("=> ");
        const std::string verdict = verdict_at == std::string::npos
                                        ? std::string(verdictText(entry.report.verdict))
                                        : report.substr(verdict_at + 3, report.find('\n', verdict_at) - verdict_at - 3);
        out += (first ? "{" : ",{") + std::string("\"name\":") + jsonText(entry.name) +
               ",\"reached\":" + (entry.reached ? "true" : "false") + ",\"verdict\":" + jsonText(verdict) +
               ",\"passes\":" + (passes(entry.report.verdict) ? "true" : "false") +
               ",\"tour\":" + (entry.report.tour ? "true" : "false") + ",\"report\":" + jsonText(report) + "}";
        first = false;
    }
    return answer(out + "]}");
}

// The tours of the folder's list as a demo of the whole game, as `check
// --plan --demo` writes it: {demo} or {error}.
EMSCRIPTEN_KEEPALIVE const char* editorTourDemo(const char* folder_name) {
    const fs::path list_path = fs::path(folder_name) / "LEV.INI";
    const std::optional<ListReport> list = checkLevelList(list_path);
    if (!list) {
        return answer("{\"error\":\"no LEV.INI to check\"}");
    }
    std::string problem;
    const std::optional<quendrafel::Demo> demo = recordTours(list_path, *list, problem);
    if (!demo) {
        return answer("{\"error\":" + jsonText(problem) + "}");
    }
    return answer("{\"demo\":" + jsonText(quendrafel::writeDemo(*demo)) + "}");
}

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
