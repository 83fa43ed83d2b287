// Demos in the maker's tool: replaying one without a window, as fast as the
// machine goes, and writing check's tours as a demo that the game can show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/demo_file.hpp"
#include "tools/maker/level_check.hpp"

namespace quendrafel::maker {

// The numbers as a level left them: when the next screen came up, or when
// the game ended in it.
struct LevelResult {
    int level = 0;
    std::string name;
    int points1 = 0;
    int points2 = 0;
    int lives1 = 0;
    int lives2 = 0;
    int countdown = 0;
    bool gameEndedHere = false;
};

// One frame while its picture is shown.
struct FrameRecord {
    std::uint64_t frame = 0;  // counted over the whole game, from 1
    int level = 0;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    int countdown = 0;
    int flagsLeft = 0;
    int points1 = 0;
    int points2 = 0;
    int lives1 = 0;
    int lives2 = 0;
};

struct ReplayResult {
    std::string refusal;  // the folder's files do not match: nothing was played
    std::vector<LevelResult> levels;
    DemoEnd end;  // as the replayed game ended
    std::uint64_t frames = 0;
    bool asRecorded = false;
    std::string verdict;  // "as recorded", or what differed
    std::string errorReport;
    std::uint64_t pictureChecksum = 0;  // FNV-1a 64 of the last picture shown, 80 bytes a row
};

// Plays `demo` on the game files in `folder` (the current folder while it
// runs). Refuses a folder whose files differ from the demo's unless `force`.
// `progress`, when given, hears the level and the read every kProgressReads
// reads, for a replay that runs long.
inline constexpr std::uint64_t kProgressReads = 1U << 16U;
ReplayResult replayDemo(const Demo& demo, const std::filesystem::path& folder, bool force,
                        const std::function<void(const FrameRecord&)>& each_frame = {},
                        const std::function<void(int level, std::uint64_t read)>& progress = {});

// The result as `replay` prints it.
std::string formatReplay(const ReplayResult& result);
std::string formatFrame(const FrameRecord& frame);

// The game played from the list's folder with player 1 flying each level's
// tour from `list` and a key at every screen that waits for one: a demo of
// the whole list. A level without a complete tour is played as far as its
// best attempt goes, then left with Escape. Nothing, and `problem` says why,
// when the game would have to create a file the folder lacks.
std::optional<Demo> recordTours(const std::filesystem::path& list_path, const ListReport& list, std::string& problem);

}  // namespace quendrafel::maker
