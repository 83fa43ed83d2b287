// Recording a game as a demo, and playing a demo back, as hosts around the
// real one. The services run exactly as in any game: the key queue, its
// limit and the keys a frame throws away all happen again by themselves,
// because a replay hands the game the same keys at the same key reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "services/host.hpp"
#include "services/program_end.hpp"
#include "storage/demo_file.hpp"

namespace quendrafel {

// Keeps the rows of the picture that changed, so that `kept` is always the
// last picture shown without copying all of it every frame.
void keepChangedRows(const Picture& picture, std::array<std::uint8_t, kScreenBytes>& kept);

// Plays on `inner` and notes what a demo holds: the keys that each key read
// handed over, every file the game opened (with its checksum) and where a
// close of the window came. One recording at a time: while it lives, it is
// the file services' listener.
class RecordingHost final : public Host {
public:
    explicit RecordingHost(Host& inner);
    ~RecordingHost() override;
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // The demo of the game played so far, which ended as `end` says.
    Demo demo(const ProgramEnd& end) const;

    // Called with the demo so far at each level's start (in its first
    // delay), at each wait for a key, at a pause, and in a long level every
    // kCheckpointEvery_us of play, ending as if the window closed right then,
    // so that a game that dies without ending (its X connection gone, a
    // hang-up, a kill) leaves a demo that replays to there.
    std::function<void(const Demo&)> onCheckpoint;
    static constexpr std::uint64_t kCheckpointEvery_us = 5000000;

    void present(const Picture& picture) override;
    void collectKeys(KeySink& sink) override;
    std::uint64_t now_us() override { return inner_.now_us(); }
    void sleepUntil(std::uint64_t deadline_us) override;
    void waitForInput(std::uint64_t deadline_us) override;
    bool quitRequested() override { return inner_.quitRequested(); }
    void closeDisplay() override { inner_.closeDisplay(); }

private:
    void checkpoint(std::uint64_t reads, bool in_wait);

    Host& inner_;
    Demo demo_;
    std::uint64_t reads_ = 0;
    bool sleptSinceRead_ = false;
    bool checkpointDue_ = false;    // a file was opened: a level may be starting
    bool waitedSinceKeys_ = false;  // a pause's checkpoint is made
    std::uint64_t lastCheckpoint_us_ = 0;
    std::array<std::uint8_t, kScreenBytes> lastPicture_{};
};

// The game no longer follows the demo: it reads the keyboard after the read
// at which the recorded game ended.
struct DemoDiverged : std::runtime_error {
    DemoDiverged(const std::string& message, std::uint64_t at_read, std::uint64_t at_frame)
        : std::runtime_error(message), read(at_read), frame(at_frame) {}
    std::uint64_t read;
    std::uint64_t frame;
};

// Hands the game the demo's keys at their reads. Pictures go to `inner`;
// its own keys are dropped, except Escape, which stops the replay as a
// closed window does.
class ReplayHost final : public Host {
public:
    enum class Pace {
        Game,  // every wait as long as the game makes it; key waits about a second
        Fast,  // no waiting at all: a clock of its own jumps through every wait
    };
    ReplayHost(Host& inner, const Demo& demo, Pace pace);

    // Called when a frame's picture is on the screen (the first wait after
    // a key read), and at every key read, with the game's state as it is.
    std::function<void()> onFrame;
    std::function<void()> onKeyRead;

    std::uint64_t keyReads() const { return reads_; }
    std::uint64_t frames() const { return frames_; }
    // Escape on the keyboard, or the window closed: the replay was cut short.
    bool viewerStopped() const { return viewerStopped_; }
    // The checksum of the last picture shown (all 0 before the first).
    std::uint64_t pictureChecksum() const;

    // True when the game ended as the demo says, after as many key reads and
    // showing the same last picture (when the demo has its checksum).
    bool endsAsRecorded(const ProgramEnd& end) const;

    void present(const Picture& picture) override;
    void collectKeys(KeySink& sink) override;
    std::uint64_t now_us() override;
    void sleepUntil(std::uint64_t deadline_us) override;
    void waitForInput(std::uint64_t deadline_us) override;
    bool quitRequested() override;
    void closeDisplay() override { inner_.closeDisplay(); }

private:
    Host& inner_;
    const Demo& demo_;
    Pace pace_;
    std::size_t nextRead_ = 0;  // index into demo_.reads
    std::uint64_t reads_ = 0;
    std::uint64_t frames_ = 0;
    bool readSinceFrame_ = false;
    bool sleptSinceRead_ = false;
    bool viewerStopped_ = false;
    std::uint64_t clock_us_ = 0;  // Fast: the replay's own clock
    bool waitedSinceRead_ = false;
    bool inKeyWait_ = false;
    std::uint64_t keyWaitEnd_us_ = 0;
    std::array<std::uint8_t, kScreenBytes> lastPicture_{};
};

// How a replay went, for people: "as recorded", or what differed.
std::string replayVerdict(const Demo& demo, const ProgramEnd& end, const ReplayHost& host);

}  // namespace quendrafel
