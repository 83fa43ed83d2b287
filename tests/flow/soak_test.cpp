// Whole games at random: level lists of random bytes, random maps, missing
// and broken files and empty lists, random sprite files, and random keys at
// random ticks, Escape and "p" among them. After every frame the game must
// keep the promises its frames rely on, only a documented fatal error may end
// a game early, and the folder may only gain the empty files made for missing
// byte files.
//
// QUENDRAFEL_SOAK_GAMES (default 300) sets how many games, QUENDRAFEL_SOAK_SEED
// the seed of the first; game i has seed + i, so one failing game replays
// alone with its seed and QUENDRAFEL_SOAK_GAMES=1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/flow.hpp"
#include "hosts/headless_host.hpp"
#include "hosts/watched_host.hpp"
#include "play/frame_steps.hpp"
#include "play/play.hpp"
#include "services/current_host.hpp"
#include "services/files.hpp"
#include "services/font.hpp"
#include "services/program_end.hpp"
#include "services/screen.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/playfield.hpp"
#include "tests/support/game_folder.hpp"

namespace quendrafel::testing {
namespace {

namespace fs = std::filesystem;

// Draws a game folder and a key schedule from one seed, runs the real game on them and checks it
// against a second, much simpler account of the same rules. GameMaker writes the files and records
// them in a Layout, which then answers what opening a name must give. SoakHost sits between the
// game and the headless host: at its two points in a frame it compares the global game state and
// the screen bits with the Layout's bytes and with its own Model. A broken promise is thrown out
// through the game to playOneGame, which also catches the program's end and lets checkEnding judge
// it. The Layout is shared and changes as levels are opened, so it must be filled before the host
// is built and the folder compared after the ending is judged.
constexpr std::uint64_t kDefaultSeed = 20261222;
constexpr std::uint64_t kDefaultGames = 300;
// A game still running after this many frames is ended with Escape: a craft
// can rest on a landing pad for ever.
constexpr int kFramesPerGame = 6000;

// A variable set to nothing counts as unset. Base 0 lets a seed be given as decimal or as 0x
// hexadecimal, but a leading 0 makes it octal: "010" is 8. Text without a number gives 0, not the
// fallback.
std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

// A broken promise: ends the game at once.
struct SoakFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being [[noreturn]], it lets the checks go on below it as if the promise held, without a return
// after each call.
[[noreturn]] void broken(const std::string& what) { throw SoakFailure(what); }

// A game number for messages: "-1", "2.5", not "2.500000".
std::string numberOf(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// The order carries meaning: entry 0 is the picture of the craft, and entries 1 to 4 belong to the
// cells holding those values, so startLevel uses a cell's value directly as the index.
const std::array<const char*, 5> kSpriteNames{"Obj.spr", "Stein.spr", "Fahne.spr", "Point.spr", "Land.spr"};

// ---------------------------------------------------------------------------
// What a game's folder holds, and what opening a name there must give, worked
// out from the file rules alone.

struct Opened {
    int error = 0;  // 0, or the fatal error that opening the name is
    std::string bytes;
};

// Names are kept in upper case because the game finds files whatever their case. A folder is
// recorded without a final slash, so "SUB" stands for the folder of "SUB/L3.LEV".
struct Layout {
    // Upper-case paths, "/" between folders.
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    std::set<std::string> fifos;
    std::array<std::string, 5> sprites;  // the bytes each image is drawn from
    std::set<int> startupErrors;         // the errors allowed before the first level
    bool startupErrorCertain = false;    // one of them must come
    // Keys the game may leave behind as new files. playOneGame reports any other new name in the
    // folder.
    std::set<std::string> created;

    // Answers as the game's own open must, and changes the layout as that open changes the disk: a
    // missing name becomes an empty file, so a second open finds it. The order of the tests
    // decides which error wins: an empty name or a wildcard gives 64 before any folder is looked
    // at, and a missing folder gives 76 before the last part is judged.
    Opened open(const std::string& name) {
        if (name.empty() || name.find_first_of("*?") != std::string::npos) {
            return {64, {}};
        }
        std::string key = quendrafel::upperCaseName(name);
        std::replace(key.begin(), key.end(), '\\', '/');
        // Tests each leading part in turn: "SUB/A/B" needs "SUB" and then "SUB/A". "NOSUCH\L3.LEV"
        // fails at "NOSUCH" with 76, and a leading slash fails too, since its first part is empty.
        for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
            if (folders.count(key.substr(0, slash)) == 0) {
                return {76, {}};
            }
        }
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole key is the last
        // part. A name ending in a slash leaves it empty, which is error 75.
        const std::string last = key.substr(key.rfind('/') + 1);
        if (folders.count(key) != 0 || fifos.count(key) != 0 || last.empty() || last == "." || last == "..") {
            return {75, {}};
        }
        if (const auto file = files.find(key); file != files.end()) {
            return {0, file->second};
        }
        if (last.find('\0') != std::string::npos || last.size() > 255) {
            return {75, {}};  // a name no file can have
        }
        // Both records are needed: files answers later opens, created excuses the new file when
        // the folder is compared.
        files[key] = "";
        created.insert(key);
        return {0, {}};
    }
};

// ---------------------------------------------------------------------------
// Random folders and keys.

class GameMaker {
public:
    explicit GameMaker(std::uint64_t seed) : random_(seed) {}

    // The three steps draw from one generator, so their order is part of what a seed means. An
    // added, dropped or moved draw in any of them turns the same seed into another game.
    Layout make(const GameFolder& folder, HeadlessHost& host) {
        Layout layout;
        makeSprites(folder, layout);
        makeList(folder, layout);
        makeKeys(host);
        return layout;
    }

private:
    // Both ends are included. The standard leaves the distribution's method to the library, so a
    // seed replays the same game only with the same standard library.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return uniform(1, 100) <= percent; }

    // The length itself is random from 0 to longest, so an empty string can come out. Zero bytes
    // and control characters are among the contents.
    std::string randomBytes(int longest) {
        std::string bytes(static_cast<std::size_t>(uniform(0, longest)), '\0');
        for (char& c : bytes) {
            c = static_cast<char>(uniform(0, 255));
        }
        return bytes;
    }

    // Keeps disk and layout in step. It makes missing parent folders on disk but does not record
    // them, so a caller that writes below a folder must add it to layout.folders itself, or open
    // would answer 76.
    static void write(const GameFolder& folder, Layout& layout, const std::string& path, const std::string& bytes) {
        fs::create_directories((folder.path() / path).parent_path());
        folder.write(path, bytes);
        layout.files[quendrafel::upperCaseName(path)] = bytes;
    }

    // About 70 games in 100 get five well-formed files. In the others each file may be a folder,
    // missing, or random bytes of any length up to 900, so shorter and longer than the 400 that a
    // picture uses. A missing file leaves its entry in sprites empty, which spritePixel reads as a
    // picture with all pixels set.
    void makeSprites(const GameFolder& folder, Layout& layout) {
        const bool tidy = chance(70);
        for (std::size_t i = 0; i < kSpriteNames.size(); ++i) {
            const std::string key = quendrafel::upperCaseName(kSpriteNames[i]);
            if (!tidy && chance(2)) {
                fs::create_directory(folder.path() / kSpriteNames[i]);
                layout.folders.insert(key);
                layout.startupErrors.insert(75);
                // This error must then come, so checkEnding reports a game that starts all the
                // same.
                layout.startupErrorCertain = true;
                return;  // no further sprite file is opened
            }
            if (!tidy && chance(20)) {
                layout.files[key] = "";  // missing: made empty at start-up
                layout.created.insert(key);
                continue;
            }
            std::string bytes;
            if (tidy) {
                bytes.resize(400);
                const int pattern = uniform(1, 7);
                for (int k = 0; k < 400; ++k) {
                    // One byte per pixel, column after column: k / 20 is the column and k % 20 the
                    // row. With pattern 1, k = 22 gives 1 + 2 = 3 and a set pixel, while k = 21
                    // gives 2 and a clear one.
                    bytes[static_cast<std::size_t>(k)] = static_cast<char>((k / 20 * pattern + k % 20) % 3 == 0);
                }
            } else {
                bytes = randomBytes(900);
            }
            folder.write(kSpriteNames[i], bytes);
            layout.files[key] = bytes;
            layout.sprites[i] = bytes;
        }
    }

    std::string randomMap() {
        // 30 columns of 18 rows, stored column after column: column 2, row 3 is byte 18 + 2 = 20.
        // Bytes that nothing below touches stay 0.
        std::string bytes(540, '\0');
        // Places are drawn with repetition and later values overwrite earlier ones, so count is an
        // upper bound on the cells that end up with the value.
        const auto scatter = [&](int value, int count) {
            for (int i = 0; i < count; ++i) {
                bytes[static_cast<std::size_t>(uniform(0, 539))] = static_cast<char>(value);
            }
        };
        scatter(1, uniform(0, 90));
        scatter(3, uniform(0, 60));
        scatter(4, uniform(0, 8));
        // Values from 6 up have no picture in the model and must stay as they are during play,
        // since keyStep lets only 1 to 3 turn into 0.
        scatter(uniform(6, 255), uniform(0, 12));
        // About 30 maps in 100 get no flags here, 42 get up to 3 and 28 up to 12. Few flags make
        // it likelier that random keys finish a level.
        const int flags = chance(30) ? 0 : chance(60) ? uniform(1, 3) : uniform(4, 12);
        scatter(2, flags);
        // About 88 maps in 100 have one start, 7 have two and 5 have none. Without a start,
        // checkEnding accepts error 5 at level 1. Starts are placed after the scattering, which
        // could otherwise overwrite them.
        const int starts = chance(88) ? 1 : chance(60) ? 2 : 0;
        for (int i = 0; i < starts; ++i) {
            const int column = uniform(1, 30);
            const int row = uniform(1, 18);
            bytes[static_cast<std::size_t>((column - 1) * 18 + row - 1)] = 5;
            // Flags below the start, for a craft that falls.
            for (int below = row + 1; below <= 18 && chance(15); ++below) {
                bytes[static_cast<std::size_t>((column - 1) * 18 + below - 1)] = 2;
            }
        }
        return bytes;
    }

    // One entry of a tidy list: the item as written, the name it gives, and
    // the file laid out for it.
    std::string makeEntry(const GameFolder& folder, Layout& layout, int index, std::vector<std::string>& names) {
        // base is the file on disk, name is what the list will say. They part where the case is
        // mixed, where a folder is put in front, or where the entry is meant to name something
        // else.
        std::string base = "L" + std::to_string(index) + ".LEV";
        std::string name = base;
        for (char& c : name) {
            c = chance(30) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
        }
        // Mostly a level that plays at first, so that games get past it.
        const int kind = index == 1 && chance(70) ? 1 : uniform(1, 100);
        // NOLINTNEXTLINE(bugprone-branch-clone): the first and the last range both write a map
        if (kind <= 40) {
            write(folder, layout, base, randomMap());
        } else if (kind <= 48) {
            // A map cut short, possibly to nothing. Cells past its end must read as -1, which
            // startLevel checks.
            write(folder, layout, base, randomMap().substr(0, static_cast<std::size_t>(uniform(0, 539))));
        } else if (kind <= 56) {
            // May run past 540 bytes. Those beyond the map must not matter.
            write(folder, layout, base, randomBytes(700));
        } else if (kind <= 64) {
            // missing
        } else if (kind <= 68) {
            // Reads the same as a missing file, but it is on disk beforehand, so it is not a file
            // the game may create.
            write(folder, layout, base, "");
        } else if (kind <= 74 && !names.empty()) {
            // The same level listed twice. With no earlier name, this range falls through to the
            // subfolder case below.
            name = names[static_cast<std::size_t>(uniform(0, static_cast<int>(names.size()) - 1))];
        } else if (kind <= 78) {
            fs::create_directories(folder.path() / "SUB");
            // Without this entry open would give 76 for a file that is really there. Several
            // entries may share the folder, hence create_directories, which accepts one that
            // exists.
            layout.folders.insert("SUB");
            write(folder, layout, "SUB/" + base, randomMap());
            name = (chance(50) ? "sub\\" : "SUB/") + name;
        } else if (kind <= 80) {
            name = "NOSUCH\\" + name;
        } else if (kind <= 81) {
            fs::create_directory(folder.path() / base);
            layout.folders.insert(base);
        } else if (kind <= 82) {
            // Neither a plain file nor a folder: opening it must be error 75. A failure to make it
            // is a fault of the test's surroundings, and the exception leaves playOneGame before
            // its try block.
            if (::mkfifo((folder.path() / base).c_str(), 0644) != 0) {
                throw std::runtime_error("cannot make a FIFO");
            }
            layout.fifos.insert(base);
        } else if (kind <= 84) {
            name = chance(50) ? "" : "L*.LEV";
        } else if (kind <= 86) {
            name = chance(50) ? "lev.ini" : "obj.SPR";  // a file that is there for another purpose
        } else {
            write(folder, layout, base, randomMap());
        }
        // Kept without blanks or quotes, so that an entry repeating it gets its own decoration.
        names.push_back(name);
        // Blanks go only before a name that has something in it: with an empty name there would be
        // nothing after them.
        if (!name.empty() && name.find(',') == std::string::npos && chance(8)) {
            return std::string(static_cast<std::size_t>(uniform(1, 3)), ' ') + name;  // leading blanks are skipped
        }
        if (chance(8)) {
            return "\"" + name + "\"";
        }
        return name;
    }

    // Draws the list and with it the errors the game may start with. Of 100 lists about 4 are
    // missing, 4 empty and 8 random bytes; the rest are built entry by entry from names whose
    // outcome open can foretell.
    void makeList(const GameFolder& folder, Layout& layout) {
        const int kind = uniform(1, 100);
        if (kind <= 4) {
            layout.startupErrors.insert(53);
            layout.startupErrorCertain = true;
            return;
        }
        if (kind <= 8) {
            write(folder, layout, "LEV.INI", "");
            return;
        }
        if (kind <= 16) {
            // Random bytes, without folder separators, which could reach
            // outside the scratch folder.
            std::string bytes = randomBytes(chance(50) ? 40 : 300);
            for (char& c : bytes) {
                c = c == '/' || c == '\\' ? 'X' : c;
            }
            write(folder, layout, "LEV.INI", bytes);
            // Allowed but not certain: whether random bytes form a readable list is not worked out
            // here, so startupErrorCertain is left alone.
            layout.startupErrors.insert({9, 62});
            return;
        }
        // The long lists begin at 111 because more than 110 names must be error 9. They repeat one
        // name and lay out no files, as the game must end before it opens a level.
        const int count = chance(3) ? uniform(111, 115) : uniform(1, 6);
        std::vector<std::string> names;
        std::string list;
        for (int i = 1; i <= count; ++i) {
            list += count > 6 ? "L1.LEV" : makeEntry(folder, layout, i, names);
            if (i < count || chance(85)) {
                // Seven in ten entries end with CR LF, two with LF alone and one with a comma. The
                // last entry goes without an end in about 15 lists of 100.
                const int end = uniform(1, 10);
                list += end <= 7 ? "\r\n" : end <= 9 ? "\n" : ",";
            }
        }
        if (count > 110) {
            layout.startupErrors.insert(9);
            layout.startupErrorCertain = true;
        } else if (chance(3)) {
            // Blanks after the last line break: at the end of the last name
            // they would only belong to it.
            list += "\r\n   ";
            layout.startupErrors.insert(62);
            layout.startupErrorCertain = true;
        } else if (chance(5)) {
            // No start-up error is added for this, so the game must stop reading the list at byte
            // 0x1A whatever follows it.
            list += "\x1a" + randomBytes(30);
        }
        write(folder, layout, "LEV.INI", list);
    }

    // Weighted towards keys that do something: 40 in 100 are arrows and 32 the lower-case letters.
    // Escape has just 1 in 100, because a game may get 150 keys and would otherwise seldom last.
    // The last two ranges send arbitrary characters and scan codes.
    KeyPress randomKey() {
        const int kind = uniform(1, 100);
        if (kind <= 40) {
            const std::array<std::uint8_t, 4> arrows{kScanUp, kScanDown, kScanLeft, kScanRight};
            return scanKey(arrows[static_cast<std::size_t>(uniform(0, 3))]);
        }
        if (kind <= 72) {
            // The index stops at 4 so that the literal's closing zero byte is not sent as a key.
            return characterKey("cyzsx"[uniform(0, 4)]);
        }
        if (kind <= 78) {
            return characterKey('p');
        }
        if (kind <= 79) {
            return kEscapeKey;
        }
        if (kind <= 86) {
            return characterKey("CYZSXP"[uniform(0, 5)]);
        }
        if (kind <= 94) {
            return characterKey(static_cast<char>(uniform(1, 255)));
        }
        return scanKey(static_cast<std::uint8_t>(uniform(0, 255)));
    }

    void makeKeys(HeadlessHost& host) {
        const int keys = uniform(0, 150);
        // Drawn once per game, so one game gets its keys in a burst of a few ticks and another has
        // them spread over thousands of frames.
        const int horizon = uniform(10, 9000);  // ticks; a frame is two
        for (int i = 0; i < keys; ++i) {
            host.pressAtTick(static_cast<std::uint64_t>(uniform(0, horizon)), randomKey());
        }
        // At tick 7000 at the latest, about frame 3500, well before the frame limit. It keeps many
        // games short.
        if (chance(60)) {
            host.pressAtTick(static_cast<std::uint64_t>(uniform(0, 7000)), kEscapeKey);
        }
        if (chance(4)) {
            host.closeWindowAtTick(static_cast<std::uint64_t>(uniform(0, 7000)));
        }
    }

    std::mt19937_64 random_;
};

// ---------------------------------------------------------------------------
// The screen as it must be between frames, in the screen's own packing.

class Model {
public:
    void clear() { bits_.fill(0); }

    // The leftmost pixel is the highest bit of its byte: x = 10 is byte 1 of the row with mask
    // 0x20. Coordinates are not checked, so callers must stay on the screen.
    void set(int x, int y, int value) {
        std::uint8_t& byte = bits_[static_cast<std::size_t>(y * kScreenRowBytes + x / 8)];
        const auto mask = static_cast<std::uint8_t>(0x80U >> (x % 8));
        byte = value != 0 ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
    }

    // A sprite file's picture with its top-left pixel at (left, top).
    void paintSprite(int left, int top, const std::string& bytes) {
        // Clear pixels are written as well as set ones, so the square replaces whatever was there.
        for (int x = 0; x < 20; ++x) {
            for (int y = 0; y < 20; ++y) {
                set(left + x, top + y, spritePixel(bytes, x, y));
            }
        }
    }

    // Right and bottom are included: fill(40, 60, 60, 80, 0) clears 21 by 21 pixels.
    void fill(int left, int top, int right, int bottom, int value) {
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                set(x, y, value);
            }
        }
    }

    // Text row 1: `text` from column 1, blank cells after it.
    void statusLine(const std::string& text) {
        // A character is 8 pixels wide, so each of its 16 lines is one whole byte and can be
        // copied without masks. The text covers pixel rows 0 to 15, and the cells begin at row 20,
        // so neither overwrites the other.
        std::uint8_t* const rows = bits_.data();
        for (std::size_t column = 0; column < 80; ++column) {
            const auto code = static_cast<unsigned char>(column < text.size() ? text[column] : ' ');
            const std::uint8_t* const glyph = kFont8x16[code].data();
            for (std::size_t line = 0; line < 16; ++line) {
                rows[line * kScreenRowBytes + column] = glyph[line];
            }
        }
    }

    // "" when the screen is the model; else where it first differs.
    std::string differences() const {
        // This runs in every checked frame, so whole memory is compared first and single pixels
        // are looked up only to word a failure.
        if (std::memcmp(bits_.data(), screen.bits.data(), bits_.size()) == 0) {
            return {};
        }
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const int wanted = (bits_[static_cast<std::size_t>(y * kScreenRowBytes + x / 8)] >> (7 - x % 8)) & 1;
                if (screen.pixel(x, y) != wanted) {
                    // A pixel is 0 or 1, so one that is not the wanted value must be the other.
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                           std::to_string(1 - wanted);
                }
            }
        }
        return {};
    }

    // The file holds the picture column by column, and only the lowest bit of a byte counts: 6 is
    // clear, 7 is set. Pixels past the end of a short file are set: in a 40-byte file x = 2, y = 3
    // is byte 43 and gives 1.
    static int spritePixel(const std::string& bytes, int x, int y) {
        const auto k = static_cast<std::size_t>(x * 20 + y);
        return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) & 1 : 1;
    }

private:
    std::array<std::uint8_t, kScreenBytes> bits_{};
};

// ---------------------------------------------------------------------------
// The host the game runs on: the headless one, watched. Its delay is the
// frame's (both craft drawn); the first key read after it is the keyboard
// step (both craft erased, no cell effect of the frame yet).

class SoakHost final : public WatchedHost {
public:
    // Keeps a reference to the layout, so files recorded by its opens are seen by playOneGame too.
    // The sprites must already be in it, because both craft pictures are worked out here, once for
    // the whole game.
    SoakHost(HeadlessHost& inner, Layout& layout) : WatchedHost(inner), layout_(layout) {
        for (int x = 0; x < 20; ++x) {
            for (int y = 0; y < 20; ++y) {
                // Turned from the file's columns into rows, the order in which checkCraftPicture
                // walks the screen.
                const auto k = static_cast<std::size_t>(y * 20 + x);
                craft_[k] = static_cast<std::uint8_t>(Model::spritePixel(layout.sprites[0], x, y));
                // Player 2's craft is the same picture with a solid block of 7 by 6 pixels in it.
                const bool block = x >= 6 && x <= 12 && y >= 7 && y <= 12;
                markedCraft_[k] = block ? 1 : craft_[k];
            }
        }
    }

    int frames() const { return frames_; }
    // The level of the last frame, 0 before the first.
    float playedLevel() const { return level_; }

private:
    // Runs at the first frame of a level, before that frame's cell effects, so the playfield must
    // still equal the file byte for byte. It paints the model afresh and forgets the cells taken
    // in the level before.
    void startLevel() {
        level_ = gameState.level;
        const std::string& name = levelFiles.names[static_cast<std::size_t>(std::lround(level_))];
        const Opened opened = layout_.open(name);
        if (opened.error != 0) {
            broken("level " + numberOf(level_) + " was built though opening it is error " +
                   std::to_string(opened.error));
        }
        model_.clear();
        for (int column = 1; column <= 30; ++column) {
            for (int row = 1; row <= 18; ++row) {
                const auto k = static_cast<std::size_t>((column - 1) * 18 + row - 1);
                // A short file leaves -1 in the cells after its end: with 100 bytes, column 6, row
                // 10 is byte 99 and still read, and row 11 is -1.
                const int value = k < opened.bytes.size() ? static_cast<unsigned char>(opened.bytes[k]) : -1;
                original_[k] = value;
                blanked_[k] = false;
                const float held = playfield(static_cast<float>(column), static_cast<float>(row));
                if (held != static_cast<float>(value) || cellAt(column, row) != held) {
                    broken("cell " + std::to_string(column) + ", " + std::to_string(row) + " does not hold its byte");
                }
                // Cell (1, 1) has its top-left pixel at (20, 20). Other values, the start cell's 5
                // among them, leave the background clear.
                if (value >= 1 && value <= 4) {
                    model_.paintSprite(20 * column, 20 * row, layout_.sprites[static_cast<std::size_t>(value)]);
                }
            }
        }
    }

    // A level cell straight from the playfield's storage, which every frame
    // reads all of; startLevel sees that this agrees with playfield(c, r).
    static float cellAt(int column, int row) {
        // Both indexes run from kFirstIndex to kLastIndex, and the cells of one column lie next to
        // each other.
        constexpr int kSide = kLastIndex - kFirstIndex + 1;
        return playfield.cells.data()[(column - kFirstIndex) * kSide + (row - kFirstIndex)];
    }

    // Must pass before checkCraftPicture is called: that one cuts the position to whole numbers
    // and reads screen memory without bounds checks.
    void checkCraft(const Craft& craft, const char* which) {
        const std::string where = std::string(which) + " at (" + numberOf(craft.x) + ", " + numberOf(craft.y) + ")";
        // A position that is not a number fails here too, since it is unequal even to itself.
        if (craft.x != std::floor(craft.x) || craft.y != std::floor(craft.y)) {
            broken(where + " is not on a whole pixel");
        }
        if (craft.x - 10 < 0 || craft.x + 10 > kScreenWidth - 1 || craft.y - 10 < 0 ||
            craft.y + 10 > kScreenHeight - 1) {
            broken(where + ": its rectangle leaves the screen");
        }
        // Stricter than the screen test: at x = 15 the rectangle from 5 to 25 fits the screen, but
        // the centre is over column 0, which no level has.
        const float column = std::floor(craft.x / 20);
        const float row = std::floor(craft.y / 20);
        if (column < 1 || column > 30 || row < 1 || row > 18) {
            broken(where + " is over cell " + numberOf(column) + ", " + numberOf(row) + ", outside the level");
        }
    }

    // The 20 x 20 square of a craft picture at (left, top), except where
    // `hidden` (player 2's square) covers it.
    void checkCraftPicture(int left, int top, const std::array<std::uint8_t, 400>& picture, const char* which,
                           int hidden_left, int hidden_top) {
        const std::uint8_t* const bits = screen.bits.data();
        for (int y = 0; y < 20; ++y) {
            const int sy = top + y;
            for (int x = 0; x < 20; ++x) {
                const int sx = left + x;
                // Player 2 is drawn over player 1, so where the squares overlap the screen shows
                // nothing certain about player 1's picture.
                if (sx >= hidden_left && sx < hidden_left + 20 && sy >= hidden_top && sy < hidden_top + 20) {
                    continue;
                }
                const int shown = (bits[sy * kScreenRowBytes + sx / 8] >> (7 - sx % 8)) & 1;
                if (shown != picture[static_cast<std::size_t>(y * 20 + x)]) {
                    broken(std::string(which) + " is not drawn whole: pixel (" + std::to_string(sx) + ", " +
                           std::to_string(sy) + ")");
                }
            }
        }
    }

    // Reached while both craft are on the screen. The level change comes first, since the later
    // checks and the next keyStep need that level's bytes and model.
    void frameShown() override {
        if (gameState.level != level_) {
            startLevel();
        }
        ++frames_;
        checkCraft(craft1, "player 1's craft");
        checkCraft(craft2, "player 2's craft");
        if (gameState.countdown < 0) {
            broken("the countdown is " + numberOf(gameState.countdown));
        }
        if (gameState.lives1 < 0 || gameState.lives2 < 0) {
            broken("lives " + numberOf(gameState.lives1) + " and " + numberOf(gameState.lives2));
        }
        // The cell effects of this frame come after its keyboard step, so
        // these are also the cells when the bare screen is looked at.
        float flags = 0;
        for (int column = 1; column <= 30; ++column) {
            for (int row = 1; row <= 18; ++row) {
                const float value = cellAt(column, row);
                // Kept for keyStep, which compares the cells with the file and brings the model up
                // to date.
                cells_[static_cast<std::size_t>((column - 1) * 18 + row - 1)] = value;
                flags += value == 2 ? 1 : 0;
            }
        }
        if (objectsLeft != flags) {
            broken("objectsLeft is " + numberOf(objectsLeft) + " with " + numberOf(flags) + " flags on the playfield");
        }
        const int left2 = static_cast<int>(craft2.x) - 10;
        const int top2 = static_cast<int>(craft2.y) - 10;
        // At -100 the hidden square lies wholly off the screen, so all 400 pixels of player 2 are
        // compared.
        checkCraftPicture(left2, top2, markedCraft_, "player 2's craft", -100, -100);
        checkCraftPicture(static_cast<int>(craft1.x) - 10, static_cast<int>(craft1.y) - 10, craft_, "player 1's craft",
                          left2, top2);
        // Put on the very next key read, whatever the tick. Because the test is >=, each later
        // frame asks again if the game is still running.
        if (frames_ >= kFramesPerGame) {
            inner().pressAtRead(inner().keyReads() + 1, kEscapeKey);
        }
    }

    // Uses the cells saved by the last frameShown, so that one must have come first. With both
    // craft erased, the screen must equal the model exactly.
    void keyStep() override {
        for (int column = 1; column <= 30; ++column) {
            for (int row = 1; row <= 18; ++row) {
                const auto k = static_cast<std::size_t>((column - 1) * 18 + row - 1);
                const float value = cells_[k];
                // Either the file's value still stands, or the cell was taken earlier and its box
                // is already cleared in the model.
                if (value == static_cast<float>(original_[k]) || (blanked_[k] && value == 0)) {
                    continue;
                }
                // The one change allowed is from 1, 2 or 3 to 0. Landing pads, starts and unknown
                // values must last the whole level.
                if (value != 0 || original_[k] < 1 || original_[k] > 3) {
                    broken("cell " + std::to_string(column) + ", " + std::to_string(row) + " went from " +
                           std::to_string(original_[k]) + " to " + numberOf(value));
                }
                // Taken: the 21 x 21 box, into the neighbours' first pixels.
                blanked_[k] = true;
                model_.fill(20 * column, 20 * row, 20 * column + 20, 20 * row + 20, 0);
            }
        }
        // Written anew each time, as both numbers change during play. The comparison is by pixel,
        // so the blanks between the parts count as much as the words.
        model_.statusLine("Pelmarokvendist Quendrafel     Objects:  " + std::to_string(std::lround(objectsLeft)) +
                          "  " + std::to_string(std::lround(gameState.countdown)) + "        ");
        if (const std::string differences = model_.differences(); !differences.empty()) {
            broken("frame " + std::to_string(frames_) +
                   ": without craft the screen is not the playfield: " + differences);
        }
    }

    Layout& layout_;
    // Lives as long as the level: taken cells are cleared in it one by one, and it is painted
    // afresh only by startLevel.
    Model model_;
    std::array<std::uint8_t, 400> craft_{};
    std::array<std::uint8_t, 400> markedCraft_{};
    // The file's bytes as int, so that -1 can mark a cell past the end of the file.
    std::array<int, 540> original_{};
    std::array<float, 540> cells_{};
    std::array<bool, 540> blanked_{};
    // Starts at 0, which is no level, so the first frame of level 1 counts as a change and calls
    // startLevel.
    float level_ = 0;
    int frames_ = 0;
};

// ---------------------------------------------------------------------------
// One game.

struct GameReport {
    std::string failure;  // "" when the game kept every promise
    std::string ending;
    int frames = 0;
};

// "Error 53 at ..." gives "53", the text between the first two blanks. Another beginning gives
// "?", which atoi later turns into 0.
std::string errorOf(const std::string& report) {
    return report.rfind("Error ", 0) == 0 ? report.substr(6, report.find(' ', 6) - 6) : "?";
}

// Whether the way the game ended is one that this game may end in.
std::string checkEnding(const ProgramEnd& end, const SoakHost& host, HeadlessHost& inner, Layout& layout,
                        std::string& ending) {
    // The globals still hold the state in which the game stopped, and the ending is read from
    // them. A level past the list means the last one was completed; a listed level that the host
    // saw no frame of means the game was still on its way into it.
    const float level = gameState.level;
    const bool started = level >= 1;
    const bool in_list = started && level <= gameState.levelCount;
    const bool level_played = in_list && host.playedLevel() == level;
    if (end.exitStatus == 0) {
        if (!started) {
            return "the game ended before its first level without an error";
        }
        // Asked first because a window can close at any moment, also between levels and with no
        // lives left, and must not be taken for another ending.
        if (inner.quitRequested()) {
            ending = "window closed";
        } else if (!in_list) {
            ending = "victory";
        } else if (gameState.countdown == 0 || gameState.lives1 == 0 || gameState.lives2 == 0) {
            ending = "defeat";
        } else {
            ending = "Escape";
        }
        // Between levels only closing the window may end the game without an error.
        if (in_list && !level_played && ending != "window closed") {
            return "the game ended at the intermission of level " + numberOf(level);
        }
        if (layout.startupErrorCertain) {
            return "the game started though its files are error " + std::to_string(*layout.startupErrors.begin());
        }
        return {};
    }
    const std::string code_text = errorOf(end.report);
    ending = "error " + code_text;
    // A fatal error must have both status 1 and the place in its report. Anything else is an
    // ending the game does not have.
    if (end.exitStatus != 1 || end.report.find(" at pgm-ctr: ") == std::string::npos) {
        return "an ending with status " + std::to_string(end.exitStatus) + " and \"" + end.report + "\"";
    }
    const int code = std::atoi(code_text.c_str());
    if (!started) {
        return layout.startupErrors.count(code) != 0 ? "" : "error " + code_text + " at start-up";
    }
    // Once a frame of the level has been shown, no error is allowed any more.
    if (level_played) {
        return "error " + code_text + " during play of level " + numberOf(level);
    }
    const std::string& name = levelFiles.names[static_cast<std::size_t>(std::lround(level))];
    // The host opened just the levels that reached a frame, so the one that failed is opened here.
    // This also records a file the game made just before the error.
    const Opened opened = layout.open(name);
    if (opened.error != 0) {
        return code == opened.error
                   ? ""
                   : "error " + code_text + " where opening the level is error " + std::to_string(opened.error);
    }
    // Only the first 540 bytes are the map, so a 5 beyond them is no start. Error 5 is accepted at
    // level 1 alone; at a later level it is reported.
    const bool start_cell = opened.bytes.substr(0, 540).find('\5') != std::string::npos;
    if (code == 5 && level == 1 && !start_cell) {
        return {};
    }
    return "error " + code_text + " at level " + numberOf(level) + ", which opens";
}

GameReport playOneGame(std::uint64_t seed) {
    GameReport report;
    GameFolder folder;
    HeadlessHost inner;
    // So high that a long game is left to the frame limit instead.
    inner.setTimeLimit_us(UINT64_MAX / 2);
    GameMaker maker(seed);
    Layout layout = maker.make(folder, inner);
    // Read after the game, past its catch, which the analyzer does not follow.
    const auto before = folderContents(folder.path());  // NOLINT(clang-analyzer-deadcode.DeadStores)
    SoakHost host(inner, layout);
    // Must come before runGame, so that the game's delays and key reads pass through the checks.
    useHost(host);
    try {
        runGame();
    } catch (const ProgramEnd& end) {
        // An ordinary end arrives as an exception too, with exit status 0. Judging it may open one
        // more level in the layout, so it has to come before the folder is compared.
        report.failure = checkEnding(end, host, inner, layout, report.ending);
    } catch (const SoakFailure& failure) {
        report.failure = failure.what();
    } catch (const HeadlessStall& stall) {
        report.failure = std::string("the game hung: ") + stall.what();
    }
    report.frames = host.frames();
    if (!report.failure.empty()) {
        return report;
    }
    // A new name passes only if it is empty and the layout expected it. A file that was there
    // before must keep its exact bytes.
    for (const auto& [name, content] : folderContents(folder.path())) {
        const auto old = before.find(name);
        if (old == before.end()) {
            if (!content.empty() || layout.created.count(name) == 0) {
                return {"the game wrote \"" + name + "\" (" + std::to_string(content.size()) + " bytes)", report.ending,
                        report.frames};
            }
        } else if (old->second != content) {
            return {"the game changed \"" + name + "\"", report.ending, report.frames};
        }
    }
    if (folderContents(folder.path()).size() < before.size()) {
        return {"the game removed a file", report.ending, report.frames};
    }
    return report;
}

// Stops at the first failing game and prints its own seed, seed + i, so that it can be run as game
// 0. The tally of endings shows whether the random games still reach victories, defeats and
// errors, or have drifted to one kind.
TEST(Soak, RandomGamesKeepEveryPromiseOfTheirFrames) {
    const std::uint64_t seed = environmentNumber("QUENDRAFEL_SOAK_SEED", kDefaultSeed);
    const std::uint64_t games = environmentNumber("QUENDRAFEL_SOAK_GAMES", kDefaultGames);
    std::map<std::string, int> endings;
    long frames = 0;
    for (std::uint64_t i = 0; i < games; ++i) {
        const GameReport report = playOneGame(seed + i);
        frames += report.frames;
        if (!report.failure.empty()) {
            ADD_FAILURE() << "game with seed " << seed + i << " (after " << report.frames
                          << " frames): " << report.failure << "\nreplay it alone: QUENDRAFEL_SOAK_SEED=" << seed + i
                          << " QUENDRAFEL_SOAK_GAMES=1 game_tests --gtest_filter=Soak.*";
            return;
        }
        ++endings[report.ending];
    }
    std::cout << "[ soak     ] " << games << " games, " << frames << " frames; seeds " << seed << " to "
              << seed + games - 1 << "\n[ soak     ]";
    for (const auto& [ending, count] : endings) {
        std::cout << " " << ending << ": " << count << ";";
    }
    std::cout << std::endl;
    RecordProperty("games", static_cast<int>(games));
    RecordProperty("frames", static_cast<int>(frames));
}

}  // namespace
}  // namespace quendrafel::testing
