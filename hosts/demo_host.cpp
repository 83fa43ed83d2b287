#include "hosts/demo_host.hpp"

#include <algorithm>
#include <cstring>

#include "services/file_opened.hpp"
#include "storage/whole_file.hpp"

namespace quendrafel {

namespace {

// How long a replay at the game's pace shows a screen that waits for a key
// (an intermission, the victory screen): the recorded player's time is not
// in the demo.
constexpr std::uint64_t kKeyWaitShown_us = 1000000;

std::uint64_t checksumOf(const std::array<std::uint8_t, kScreenBytes>& picture) {
    return fnv1a64({reinterpret_cast<const char*>(picture.data()), picture.size()});
}

// Passes every key on and notes it for the read being recorded.
class NotingSink final : public KeySink {
public:
    NotingSink(KeySink& next, std::vector<KeyPress>& noted) : next_(next), noted_(noted) {}
    void acceptKey(KeyPress key) override {
        next_.acceptKey(key);
        // The game never looks at the scan code of a key with a character.
        noted_.push_back(key.character != 0 ? KeyPress{key.character, 0} : key);
    }

private:
    KeySink& next_;
    std::vector<KeyPress>& noted_;
};

// Keeps only whether Escape came.
class EscapeWatch final : public KeySink {
public:
    void acceptKey(KeyPress key) override { escape = escape || key.character == kEscapeCharacter; }
    bool escape = false;
};

}  // namespace

// Only the bands that changed: a frame changes the status line and the rows
// of the craft, not the playfield between them.
void keepChangedRows(const Picture& picture, std::array<std::uint8_t, kScreenBytes>& kept) {
    forEachChangedRun(picture, [&](int first_row, int last_row) {
        const auto first = static_cast<std::size_t>(first_row) * kScreenRowBytes;
        const auto end = static_cast<std::size_t>(last_row + 1) * kScreenRowBytes;
        std::memcpy(kept.data() + first, picture.rows + first, end - first);
    });
}

RecordingHost::RecordingHost(Host& inner) : inner_(inner) {
    listenToOpenedFiles([this](const OpenedFile& file) {
        checkpointDue_ = true;
        for (const DemoFile& known : demo_.files) {
            if (known.name == file.name) {
                return;
            }
        }
        DemoFile noted{std::string(file.name), file.created, fnv1a64({})};
        if (!file.created) {
            const auto bytes = readRegularFile(file.path, kLargestDemoBytes);
            // Unreadable now although the game opened it: no checksum will match.
            noted.checksum = bytes ? fnv1a64(*bytes) : 0;
        }
        demo_.files.push_back(std::move(noted));
    });
}

RecordingHost::~RecordingHost() { listenToOpenedFiles({}); }

void RecordingHost::present(const Picture& picture) {
    keepChangedRows(picture, lastPicture_);
    inner_.present(picture);
}

void RecordingHost::collectKeys(KeySink& sink) {
    ++reads_;
    sleptSinceRead_ = false;
    std::vector<KeyPress> keys;
    NotingSink noting(sink, keys);
    inner_.collectKeys(noting);
    if (!keys.empty()) {
        demo_.reads.push_back(DemoRead{reads_, std::move(keys)});
        waitedSinceKeys_ = false;
    }
}

void RecordingHost::sleepUntil(std::uint64_t deadline_us) {
    sleptSinceRead_ = true;
    waitedSinceKeys_ = false;
    // A level's start, and every few seconds of a long level.
    if (checkpointDue_ || inner_.now_us() - lastCheckpoint_us_ >= kCheckpointEvery_us) {
        checkpointDue_ = false;
        // A close in a delay is seen right after it.
        checkpoint(reads_, true);
    }
    inner_.sleepUntil(deadline_us);
}

void RecordingHost::waitForInput(std::uint64_t deadline_us) {
    // A wait for a key, or the first of a pause's short waits (the rest of
    // a pause adds nothing but reads without keys).
    if (deadline_us == UINT64_MAX || !waitedSinceKeys_) {
        waitedSinceKeys_ = true;
        // A close in a key wait is seen at the next read.
        checkpoint(reads_ + 1, false);
    }
    inner_.waitForInput(deadline_us);
}

void RecordingHost::checkpoint(std::uint64_t reads, bool in_wait) {
    lastCheckpoint_us_ = inner_.now_us();
    if (!onCheckpoint) {
        return;
    }
    // Exactly what a close of the window in this wait would record.
    Demo demo = demo_;
    demo.end = DemoEnd{EndReason::Closed, 0, reads, in_wait, checksumOf(lastPicture_)};
    onCheckpoint(demo);
}

Demo RecordingHost::demo(const ProgramEnd& end) const {
    Demo demo = demo_;
    demo.end.reason = end.reason;
    demo.end.errorCode = end.reason == EndReason::Error ? end.errorCode : 0;
    demo.end.reads = reads_;
    // A close ends the game at the check that saw it, so the reads and the
    // wait it came in are those at the end.
    demo.end.inWait = end.reason == EndReason::Closed && sleptSinceRead_;
    demo.end.picture = checksumOf(lastPicture_);
    return demo;
}

ReplayHost::ReplayHost(Host& inner, const Demo& demo, Pace pace) : inner_(inner), demo_(demo), pace_(pace) {}

bool ReplayHost::endsAsRecorded(const ProgramEnd& end) const {
    if (viewerStopped_) {
        return false;
    }
    const int code = end.reason == EndReason::Error ? end.errorCode : 0;
    return end.reason == demo_.end.reason && code == demo_.end.errorCode && reads_ == demo_.end.reads &&
           (!demo_.end.picture || *demo_.end.picture == pictureChecksum());
}

void ReplayHost::present(const Picture& picture) {
    keepChangedRows(picture, lastPicture_);
    inner_.present(picture);
}

std::uint64_t ReplayHost::pictureChecksum() const { return checksumOf(lastPicture_); }

void ReplayHost::collectKeys(KeySink& sink) {
    if (reads_ == demo_.end.reads) {
        throw DemoDiverged("the game reads the keyboard again after read " + std::to_string(reads_) +
                               ", where the recorded game ended (" + endName(demo_.end) + ")",
                           reads_ + 1, frames_);
    }
    if (waitedSinceRead_) {
        // Reads in a wait for input change nothing but their count: go
        // straight to the next one that matters, however far the demo puts it.
        waitedSinceRead_ = false;
        const std::uint64_t next = nextRead_ < demo_.reads.size() ? demo_.reads[nextRead_].read : demo_.end.reads;
        reads_ = std::max(reads_, next - 1);
    }
    ++reads_;
    readSinceFrame_ = true;
    sleptSinceRead_ = false;
    if (onKeyRead) {
        onKeyRead();
    }
    EscapeWatch watch;
    inner_.collectKeys(watch);
    viewerStopped_ = viewerStopped_ || watch.escape;
    if (nextRead_ < demo_.reads.size() && demo_.reads[nextRead_].read == reads_) {
        for (const KeyPress key : demo_.reads[nextRead_].keys) {
            sink.acceptKey(key);
        }
        ++nextRead_;
        inKeyWait_ = false;
    }
}

std::uint64_t ReplayHost::now_us() { return pace_ == Pace::Fast ? clock_us_ : inner_.now_us(); }

void ReplayHost::sleepUntil(std::uint64_t deadline_us) {
    sleptSinceRead_ = true;
    if (readSinceFrame_) {
        readSinceFrame_ = false;
        ++frames_;
        if (onFrame) {
            onFrame();
        }
    }
    if (pace_ == Pace::Fast) {
        clock_us_ = std::max(clock_us_, deadline_us);
    } else {
        inner_.sleepUntil(deadline_us);
    }
}

void ReplayHost::waitForInput(std::uint64_t deadline_us) {
    if (pace_ == Pace::Fast) {
        if (deadline_us != UINT64_MAX) {
            clock_us_ = std::max(clock_us_, deadline_us);
        }
        waitedSinceRead_ = true;
        return;
    }
    if (deadline_us != UINT64_MAX) {
        inner_.waitForInput(deadline_us);
        return;
    }
    // A wait for a key: the demo's key comes at its read, however long the
    // player took; show the screen a while, then let the reads run.
    if (!inKeyWait_) {
        inKeyWait_ = true;
        keyWaitEnd_us_ = inner_.now_us() + kKeyWaitShown_us;
    }
    inner_.waitForInput(keyWaitEnd_us_);
    waitedSinceRead_ = inner_.now_us() >= keyWaitEnd_us_;
}

bool ReplayHost::quitRequested() {
    if (inner_.quitRequested()) {
        viewerStopped_ = true;
    }
    if (viewerStopped_) {
        return true;
    }
    const DemoEnd& end = demo_.end;
    return end.reason == EndReason::Closed && reads_ == end.reads && (!end.inWait || sleptSinceRead_);
}

std::string replayVerdict(const Demo& demo, const ProgramEnd& end, const ReplayHost& host) {
    if (host.viewerStopped()) {
        return "stopped at read " + std::to_string(host.keyReads()) + " (frame " + std::to_string(host.frames()) + ")";
    }
    if (host.endsAsRecorded(end)) {
        return "as recorded";
    }
    DemoEnd got{end.reason, end.reason == EndReason::Error ? end.errorCode : 0, host.keyReads(), false, {}};
    if (endName(got) == endName(demo.end) && got.reads == demo.end.reads) {
        return "diverged: the game ended as recorded (" + endName(got) + " after read " + std::to_string(got.reads) +
               "), but its last picture differs";
    }
    return "diverged: the game ended with " + endName(got) + " at read " + std::to_string(host.keyReads()) +
           " (frame " + std::to_string(host.frames()) + "), the recorded game with " + endName(demo.end) +
           " after read " + std::to_string(demo.end.reads);
}

}  // namespace quendrafel
