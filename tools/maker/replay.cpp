/*
 * Runs the whole game without a window, with keys that come from a recorded demo or from check's
 * tours. replayDemo checks the folder, enters it and lets callbacks on key reads and frames
 * collect the numbers while runGame plays; formatReplay makes text of the result. recordTours goes
 * the other way: a TourPlayer presses the keys and a RecordingHost turns the run into a demo. The
 * game ends by throwing ProgramEnd, so the results are completed in the catch blocks. Current
 * host, game state and folder belong to the process, so only one run may be under way.
 */
#include "tools/maker/replay.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "flow/flow.hpp"
#include "flow/rule_options.hpp"
#include "hosts/demo_host.hpp"
#include "hosts/headless_host.hpp"
#include "services/current_host.hpp"
#include "services/files.hpp"
#include "services/program_end.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/game_folder.hpp"
#include "tools/maker/keyboard_player.hpp"
#include "tools/maker/render.hpp"
#include "tools/maker/sprite_map.hpp"

namespace quendrafel::maker {

namespace fs = std::filesystem;

namespace {

// The cast cuts toward zero: 2.9 becomes 2.
int whole(float value) { return static_cast<int>(value); }

// Takes the numbers from the global game state at the moment of the call, whatever level is
// passed, so it has to run before the next level's play changes them.
LevelResult levelResult(int level, bool game_ended_here) {
    return {level,
            levelFiles(static_cast<float>(level)),
            whole(gameState.points1),
            whole(gameState.points2),
            whole(gameState.lives1),
            whole(gameState.lives2),
            whole(gameState.countdown),
            game_ended_here};
}

std::string levelLine(const LevelResult& level) {
    // The fixed text takes 37 characters and five ints at most 11 each, 92 in all, so the line
    // fits.
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "points %d and %d, lives %d and %d, countdown %d", level.points1,
                  level.points2, level.lives1, level.lives2, level.countdown);
    return "level " + std::to_string(level.level) + " " + quotedName(level.name) +
           (level.gameEndedHere ? ", where the game ended: " : ": ") + numbers + "\n";
}

// Player 1 flying the tours, as a player would press the keys: each frame's
// key during the frame's delay, and a key at every screen that waits for one.
class TourPlayer final : public KeyboardPlayer {
public:
    explicit TourPlayer(const ListReport& list) : list_(list) {}

    void collectKeys(KeySink& sink) override {
        // Stops a run that would never reach an end. recordTours catches only ProgramEnd, so this
        // exception goes on to its caller.
        if (++reads_ > kMostReads) {
            throw std::runtime_error("the tours do not end the game");
        }
        KeyboardPlayer::collectKeys(sink);
    }

private:
    static constexpr std::uint64_t kMostReads = 100000000;

    // Frames count from 1, so frame n takes key n - 1. A tour of five keys covers frames 1 to 5
    // and presses Escape in frame 6 alone; a level without a tour gets Escape in frame 2.
    std::vector<KeyPress> frameKeys(int level, int frame) override {
        const std::vector<Key>* keys = tourOf(level);
        const std::size_t tour_frames = keys == nullptr ? 0 : keys->size();
        const auto at = static_cast<std::size_t>(frame);
        if (at <= tour_frames) {
            const Key key = (*keys)[at - 1];
            if (key != Key::kNone) {
                return {keyPressOf(key)};
            }
        } else if (at == std::max<std::size_t>(tour_frames, 1) + 1) {
            return {kEscapeKey};  // the tour is over, the level is not
        }
        return {};
    }

    const std::vector<Key>* tourOf(int level) const {
        // Entries without a tour are passed over. The null returned when none is left counts as a
        // tour of no frames in frameKeys.
        for (const ListEntry& entry : list_.entries) {
            if (entry.number == level && entry.report.tour) {
                return &entry.report.tour->keys;
            }
        }
        return nullptr;
    }

    // Only a reference, and tourOf returns pointers into it, so the report has to outlive the
    // player.
    const ListReport& list_;
    std::uint64_t reads_ = 0;
};

}  // namespace

ReplayResult replayDemo(const Demo& demo, const fs::path& folder, bool force,
                        const std::function<void(const FrameRecord&)>& each_frame,
                        const std::function<void(int level, std::uint64_t read)>& progress) {
    ReplayResult result;
    // Both refusals return before the folder is entered or a host is set, so a refused demo plays
    // nothing.
    const ReplayRefusal refusal = prepareReplay(demo, folder.string(), force);
    if (!refusal.unknownOption.empty()) {
        result.refusal =
            "the demo was played with the option " + refusal.unknownOption + ", which this game does not know";
        return result;
    }
    if (!refusal.mismatch.empty()) {
        result.refusal = refusal.mismatch;
        return result;
    }
    InFolder in_folder(folder.string());
    HeadlessHost screenless;
    ReplayHost host(screenless, demo, ReplayHost::Pace::Fast);
    // 0 means that no level has been seen yet, so the first change of level stores no result.
    int level = 0;
    std::uint64_t next_progress = kProgressReads;
    host.onKeyRead = [&] {
        // A new level shows only as a changed number at a key read. When 1 turns into 2, level 1
        // is stored with the numbers as they stand at that read.
        const int now = whole(gameState.level);
        if (now != level) {
            if (level >= 1) {
                result.levels.push_back(levelResult(level, false));
            }
            level = now;
        }
        // Reads in waits may jump: say it once the read passes each step.
        if (progress && host.keyReads() >= next_progress) {
            progress(level, host.keyReads());
            // Rounds up to the next multiple of 65536: after a jump to read 200000, 200000 / 65536
            // + 1 is 4, so the next report is due at 262144.
            next_progress = (host.keyReads() / kProgressReads + 1) * kProgressReads;
        }
    };
    // Calling an empty std::function throws, so the hook is set only when there is someone to hear
    // it.
    if (each_frame) {
        host.onFrame = [&] {
            each_frame(FrameRecord{host.frames(), whole(gameState.level), whole(craft1.x), whole(craft1.y),
                                   whole(craft2.x), whole(craft2.y), whole(gameState.countdown), whole(objectsLeft),
                                   whole(gameState.points1), whole(gameState.points2), whole(gameState.lives1),
                                   whole(gameState.lives2)});
        };
    }
    useHost(host);
    try {
        runGame();
    } catch (const ProgramEnd& end) {
        // The last level has no later change of number to store it, so it is added here. With
        // three levels in the list, a level number of 4 adds nothing.
        if (level >= 1 && static_cast<float>(level) <= gameState.levelCount) {
            result.levels.push_back(levelResult(level, true));
        }
        result.end =
            DemoEnd{end.reason, end.reason == EndReason::Error ? end.errorCode : 0, host.keyReads(), false, {}};
        result.asRecorded = host.endsAsRecorded(end);
        result.verdict = replayVerdict(demo, end, host);
        result.errorReport = end.report;
    } catch (const DemoDiverged& diverged) {
        // The exception leaves the game in the middle of its work, so the files it had open are
        // closed here.
        closeAllFiles();
        result.end = DemoEnd{EndReason::Error, 0, host.keyReads(), false, {}};
        // formatReplay knows a divergence by the first words of this text, so the two have to
        // change together.
        result.verdict = std::string("diverged at read ") + std::to_string(diverged.read) + " (frame " +
                         std::to_string(diverged.frame) + "): " + diverged.what();
    }
    // Both endings come through here, so this demo's rule options do not carry over to the next
    // game played in the process.
    clearRuleOptions();
    result.frames = host.frames();
    result.pictureChecksum = host.pictureChecksum();
    return result;
}

std::string formatReplay(const ReplayResult& result) {
    if (!result.refusal.empty()) {
        return "refused: " + result.refusal + "\n";
    }
    std::string text;
    for (const LevelResult& level : result.levels) {
        text += levelLine(level);
    }
    if (!result.errorReport.empty()) {
        text += result.errorReport + "\n";
    }
    // With position 0, rfind tries only the start of the verdict, so the same words further on do
    // not count.
    const bool ended = result.verdict.rfind("diverged at", 0) != 0;
    // The end stored for a divergence was filled in by replayDemo and not reached by the game, so
    // it is not printed.
    if (ended) {
        text += "end: " + endName(result.end) + " after read " + std::to_string(result.end.reads) + " (frame " +
                std::to_string(result.frames) + ")\n";
    }
    text += "replay: " + result.verdict + "\n";
    text += "last picture: " + hex64(result.pictureChecksum) + "\n";
    return text;
}

std::string formatFrame(const FrameRecord& frame) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "frame %llu level %d: player 1 at %d,%d, player 2 at %d,%d, countdown %d, flags %d, points %d "
                  "and %d, lives %d and %d\n",
                  static_cast<unsigned long long>(frame.frame), frame.level, frame.x1, frame.y1, frame.x2, frame.y2,
                  frame.countdown, frame.flagsLeft, frame.points1, frame.points2, frame.lives1, frame.lives2);
    return line;
}

std::optional<Demo> recordTours(const fs::path& list_path, const ListReport& list, std::string& problem) {
    const fs::path folder = list_path.parent_path().empty() ? fs::path(".") : list_path.parent_path();
    const FileLookup list_file = lookUpFile("LEV.INI", folder.string());
    // The tours belong to the levels of one list. If the game read another LEV.INI, they would be
    // flown over the wrong levels.
    if (list_file.outcome != FileLookup::Outcome::Found || !sameFile(list_file.path, list_path.string())) {
        problem = "the game reads its folder's LEV.INI; " + list_path.string() + " is not that file";
        return std::nullopt;
    }
    std::vector<std::string> needed;
    for (const SpriteFile& sprite : kSpriteFiles) {
        needed.emplace_back(sprite.name);
    }
    for (const ListEntry& entry : list.entries) {
        // A file that belongs only to entries not marked as reached may be missing without
        // stopping the recording.
        if (entry.reached) {
            needed.push_back(entry.name);
        }
    }
    for (const std::string& name : needed) {
        const FileLookup file = lookUpFile(name, folder.string());
        // Only a missing file is turned down here; what else a lookup may find is left for the
        // game to meet.
        if (file.outcome == FileLookup::Outcome::Missing) {
            problem = quotedName(name) + " is not in " + folder.string() + ": the game would make it, empty";
            return std::nullopt;
        }
    }
    InFolder in_folder(folder.string());
    TourPlayer player(list);
    RecordingHost recorder(player);
    clearRuleOptions();  // the tours fly by the game's own rules
    useHost(recorder);
    try {
        runGame();
    } catch (const ProgramEnd& end) {
        // The demo includes how the game ended, so it can be taken from the recorder only now.
        return recorder.demo(end);
    }
}

}  // namespace quendrafel::maker
