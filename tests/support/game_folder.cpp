/*
 * Builds files in the byte layouts the game reads, runs the game on them and collects what it left
 * on disk and on screen. The text and byte builders only return strings; GameFolder::write puts
 * them on disk, as writeLevelList and writeTestSprites do through it. A folder can then be listed
 * by name or taken as a map of contents. Screen text is recovered by comparing character cells
 * with the font.
 */
#include "tests/support/game_folder.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "flow/flow.hpp"
#include "services/font.hpp"
#include "services/screen.hpp"

namespace quendrafel::testing {

namespace fs = std::filesystem;

namespace {

// The file as the game names it: on Windows a "\\?\" path, which keeps a
// trailing blank or dot and takes NUL or CON as a plain name.
fs::path exactPath(const fs::path& path) {
#ifdef _WIN32
    // Windows does not turn slashes or resolve relative parts behind this prefix, so the path has
    // to be absolute and use backslashes before the prefix goes on.
    return fs::path(L"\\\\?\\" + fs::absolute(path).make_preferred().native());
#else
    return path;
#endif
}

}  // namespace

GameFolder::GameFolder() { scratch_.enter(); }

void GameFolder::write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps Windows from turning the "\n" of a "\r\n" already in the bytes into
    // another "\r\n".
    std::ofstream out(exactPath(path() / name), std::ios::binary);
    out << bytes;
}

// A file that cannot be opened reads as "", just as an empty one does; exists() tells the two
// apart.
std::string GameFolder::read(const std::string& name) const {
    std::ifstream in(exactPath(path() / name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool GameFolder::exists(const std::string& name) const { return fs::exists(path() / name); }

void GameFolder::writeLevelList(const std::vector<std::string>& names) const { write("LEV.INI", levelListText(names)); }

std::vector<std::string> GameFolder::files() const { return namesIn(path()); }

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so the sort is what lets a test compare the result
    // with a fixed list. Subfolders are listed too, but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> folderContents(const fs::path& root) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            // The slash keeps a folder apart from a file of the same name, and the entry makes an
            // empty folder show up as well.
            found[name + "/"] = "";
            continue;
        }
        if (!entry.is_regular_file()) {
            found[name] = "(not a regular file)";  // reading a FIFO would wait for a writer
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        // The state of `in` decides, not that of `content`: inserting the buffer of an empty file
        // sets the fail bit of `content` although the file opened and rightly gives "".
        found[name] = in ? content.str() : "(unreadable)";
    }
    return found;
}

GameEnd playGame(HeadlessHost& host) {
    return runOn(host, [] { runGame(); });
}

std::string levelListText(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        list += name + "\r\n";
    }
    return list;
}

std::vector<std::string> numberedLevelNames(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        std::string name = "L";
        name += std::to_string(i);
        names.push_back(name + ".LEV");
    }
    return names;
}

std::string levelBytes(const std::map<std::pair<int, int>, int>& cells) {
    std::string bytes(540, '\0');
    for (const auto& [where, value] : cells) {
        const auto [column, row] = where;
        // Cells lie column after column, 18 rows to a column: {2, 3} goes to byte (2 - 1) * 18 + 2
        // = 20 and {30, 18} to 539, the last one. Nothing checks the range, so callers keep
        // columns within 1 to 30 and rows within 1 to 18.
        bytes[static_cast<std::size_t>((column - 1) * 18 + (row - 1))] = static_cast<char>(value);
    }
    return bytes;
}

std::string spriteBytes(const std::vector<std::string>& rows) {
    std::string bytes(400, '\0');
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // at() throws on a picture with a row or a character too few, which stops the test
            // instead of writing a wrong sprite.
            const bool set = rows.at(static_cast<std::size_t>(y)).at(static_cast<std::size_t>(x)) == '#';
            // Column after column again, a whole byte for a pixel: x = 3, y = 5 is byte 65.
            bytes[static_cast<std::size_t>(x * 20 + y)] = set ? '\1' : '\0';
        }
    }
    return bytes;
}

void writeTestSprites(const GameFolder& folder) {
    // The craft: a frame with a knob in its top-left corner, so a shift or a
    // flip shows, and hollow where player 2's marking block goes, so the two
    // craft differ in all 42 pixels of the block.
    std::vector<std::string> craft(20, std::string(20, '.'));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool edge = x == 0 || x == 19 || y == 0 || y == 19;
            const bool knob = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            craft[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = edge || knob ? '#' : '.';
        }
    }
    std::vector<std::string> stone(20, std::string(20, '.'));
    std::vector<std::string> flag(20, std::string(20, '.'));
    std::vector<std::string> point(20, std::string(20, '.'));
    std::vector<std::string> pad(20, std::string(20, '.'));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const auto sy = static_cast<std::size_t>(y);
            const auto sx = static_cast<std::size_t>(x);
            stone[sy][sx] = (x + y) % 2 == 0 ? '#' : '.';
            flag[sy][sx] = (x == 3 || (x > 3 && x < 16 && y > 2 && y < 10)) ? '#' : '.';
            point[sy][sx] = ((x - 10) * (x - 10) + (y - 10) * (y - 10) < 20) ? '#' : '.';
            pad[sy][sx] = y > 14 ? '#' : '.';
        }
    }
    folder.write("Obj.spr", spriteBytes(craft));
    folder.write("Stein.spr", spriteBytes(stone));
    folder.write("Fahne.spr", spriteBytes(flag));
    folder.write("Point.spr", spriteBytes(point));
    folder.write("Land.spr", spriteBytes(pad));
}

std::string rowTextOf(const std::uint8_t* bits, int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column) {
        std::array<std::uint8_t, 16> cell{};
        for (int line = 0; line < 16; ++line) {
            cell[static_cast<std::size_t>(line)] = bits[((row - 1) * 16 + line) * kScreenRowBytes + column - 1];
        }
        char shown = '?';
        for (int code = 32; code < 127; ++code) {
            if (kFont8x16[static_cast<std::size_t>(code)] == cell) {
                shown = static_cast<char>(code);
                break;
            }
        }
        text += shown;
    }
    return text;
}

std::string screenRowText(int row) { return rowTextOf(screen.bits.data(), row); }

}  // namespace quendrafel::testing
