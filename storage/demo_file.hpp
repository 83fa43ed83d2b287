// Demo files: a recorded game as text, enough to play it again exactly. The
// game's course depends only on the files it reads and on what each of its
// key reads got, so that is all a demo holds:
//
//   quendrafel-demo 1                      the version line
//   option both-players                    each option of the game that changes its rules
//   file 3c5a0e9d41b2f877 LEV.INI          each file the game opened, in the order of first
//   new STEIN.SPR                          opening: its FNV-1a 64 checksum and the name as
//                                          the game asked for it; "new" for one that was
//                                          missing and that the game made empty
//   12 enter                               each key read that got keys: the read's number
//   57 right                               (the game's key reads, counted from 1) and the
//   90 c space                             keys it got, in arrival order
//   1234 esc
//   end escape 1234 picture 9f3e...        how the game ended, after how many key reads,
//                                          and the checksum of the last picture it showed
//
// A key read is every time the services take in the keys that have arrived
// (in each pollKey, before and after keyWaiting's short wait, in each round
// of a key wait), whether one came or not; the keys of a read go into the services' key queue, so
// its limit and the key that each frame throws away happen again by
// themselves in a replay.
//
// Options come before the files; a replay plays by them and refuses one it
// does not know.
//
// Keys: a printable character stands for itself (c, p, #); esc, enter, space,
// tab and backspace name those characters; up, down, left and right the arrows;
// chrN is character code N (1 to 255), scanN a key without a character whose
// scan code is N (0 to 255). A key with a character is stored without its scan
// code: the game never looks at it.
//
// Ends: victory, defeat, escape, closed or error CODE, then the number of key
// reads the game had made. A window closed while the game waited in a delay
// ends "closed READS wait", so a replay closes it at the same place. Last,
// optionally, "picture" and the FNV-1a 64 checksum of the last picture shown
// (480 rows of 80 bytes, the leftmost pixel in the top bit): an ending can
// come at the same read after a different game.
//
// Names hold bytes 33 to 126; any other byte, and %, is written %XX. Lines
// starting with # and empty lines are comments. Lines end with LF or CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/pc_keys.hpp"
#include "services/program_end.hpp"
#include "storage/checksum.hpp"

namespace quendrafel {

inline constexpr int kDemoVersion = 1;
// Far beyond a game of hours (a campaign is a few kilobytes); anything larger
// is not read.
inline constexpr std::size_t kLargestDemoBytes = 64U << 20U;

// The most key reads a demo may hold: a week of play at a hundred reads a
// second, well above the twenty or so a game makes. Past that, a replay
// would run for hours to reach an end no game could have recorded.
inline constexpr std::uint64_t kMostDemoReads = 7ULL * 24 * 3600 * 100;

struct DemoFile {
    std::string name;  // as the game asked for it
    bool created = false;
    std::uint64_t checksum = 0;  // of the whole file when the game first opened it
};

struct DemoRead {
    std::uint64_t read = 0;
    std::vector<KeyPress> keys;
};

struct DemoEnd {
    EndReason reason = EndReason::Error;
    int errorCode = 0;
    std::uint64_t reads = 0;
    bool inWait = false;  // closed: in the wait after the last read
    std::optional<std::uint64_t> picture;

    bool operator==(const DemoEnd&) const = default;
};

struct Demo {
    std::vector<std::string> options;  // lower-case words, as the game names them
    std::vector<DemoFile> files;
    std::vector<DemoRead> reads;  // by increasing read number
    DemoEnd end;
};

// The end as a demo line writes it after "end ": "victory 1234", "error 53 17",
// with the picture's checksum when there is one.
std::string endText(const DemoEnd& end);
// The end in a few words for people: "victory", "error 53", "closed".
std::string endName(const DemoEnd& end);
// A file's name as demo lines write it, with bytes outside 33 to 126, and %,
// as %XX.
std::string escapedName(std::string_view name);

std::string writeDemo(const Demo& demo);

struct DemoParse {
    std::optional<Demo> demo;
    int line = 0;  // where the error is; 0 when it concerns the whole file
    std::string error;
};
DemoParse parseDemo(std::string_view text);
// Reads and parses the file at `path`.
DemoParse readDemoFile(const std::string& path);

// The first of the demo's files that `folder` lacks or holds differently, as
// a message naming it; empty when every file matches. Files are looked up as
// the game looks them up.
std::string demoFilesMismatch(const Demo& demo, const std::string& folder);

// Writes the demo to `path` whole or not at all (writeFileAtomically). An
// existing file stays unless `overwrite`. Returns what went wrong, empty on
// success.
std::string saveDemo(const std::string& path, const Demo& demo, bool overwrite);

// The file a recording writes its demo to: at the start, at each checkpoint
// and at the end. Each write replaces the file whole, so a kill or a full
// disk leaves the last demo written; and each goes where the first write
// checked, so a link put at the name during the game is replaced, never
// written through.
class DemoRecordingFile {
public:
    explicit DemoRecordingFile(std::string path) : path_(std::move(path)) {}

    // The first write, before the game: an existing file is refused unless
    // `overwrite` (a link to a file then leads to the file that is written
    // from then on), and so is anything but a regular file. Returns what
    // went wrong for the player, empty on success.
    std::string start(const Demo& demo, bool overwrite);
    // Every later write; empty on success, else why the file still holds
    // the last demo written.
    std::string save(const Demo& demo);
    // The end of the last demo written whole: how far the file replays.
    const std::optional<DemoEnd>& kept() const { return kept_; }
    // Removes the file when no game was played after all.
    void discard();

private:
    std::string path_;
    std::string target_;
    std::optional<DemoEnd> kept_;
};

// What the player is told when the demo's last write failed: what the file
// still holds, and that it replays to there.
std::string keptDemoWords(const std::string& path, const std::string& error, const std::optional<DemoEnd>& kept,
                          std::uint64_t reads);

}  // namespace quendrafel
