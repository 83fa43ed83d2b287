// The typematic repeat on a virtual clock: what a held key gives, and when.
#include "hosts/key_repeat.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quendrafel {
namespace {

// These numbers only tell held keys apart; what a key gives comes from the codes added after its
// press. None is 0, the value an event without a key carries.
constexpr std::uint32_t kRight = 1;
constexpr std::uint32_t kUp = 2;
constexpr std::uint32_t kShift = 3;

// Press, Release and Stop change what repeats; Poll is the look that collects the repeats due by
// then.
enum class Step { Press, Release, Stop, Poll };

// One step of a script. The key counts for Press and Release alone and the codes for Press alone,
// so a Poll or Stop leaves both at their defaults.
struct Event {
    Step step;
    // Only Press and Poll pass this time on to the repeater. For Release and Stop it just shows
    // where they fall in the script.
    std::uint64_t at_ms;
    std::uint32_t key = 0;
    std::vector<KeyPress> codes = {};
};

struct Case {
    const char* name;
    std::vector<Event> events;
    // Each repeat given, as "ms:character/scan".
    std::vector<std::string> expected;
};

// The time is that of the poll which gave the repeat, not when the repeat fell due. A poll at 1000
// therefore lists six entries of "1000:0/77", for repeats due at 500, 591.74, 683.48, 775.22,
// 866.96 and 958.7 ms.
std::string describe(std::uint64_t at_ms, KeyPress code) {
    return std::to_string(at_ms) + ":" + std::to_string(code.character) + "/" + std::to_string(code.scanCode);
}

// A cursor key has no character, so it reads as "0/77" here and as "0/72" for Up.
const KeyPress kRightCode = scanKey(kScanRight);
const KeyPress kUpCode = scanKey(kScanUp);

// The PC's repeats come 500 ms after the press, then every 91.74 ms.
const std::vector<Case> kCases = {
    {"nothing before the delay", {{Step::Press, 0, kRight, {kRightCode}}, {Step::Poll, 499}}, {}},
    {"the delay, then the PC's rate",
     {{Step::Press, 0, kRight, {kRightCode}},
      {Step::Poll, 500},
      {Step::Poll, 591},
      {Step::Poll, 592},
      {Step::Poll, 684}},
     {"500:0/77", "592:0/77", "684:0/77"}},
    {"a late look gives every repeat due, none lost or doubled",
     {{Step::Press, 0, kRight, {kRightCode}}, {Step::Poll, 1000}},
     {"1000:0/77", "1000:0/77", "1000:0/77", "1000:0/77", "1000:0/77", "1000:0/77"}},
    {"about 10.9 a second: 11 in the second after the delay",
     {{Step::Press, 0, kRight, {kRightCode}}, {Step::Poll, 499}, {Step::Poll, 1499}},
     std::vector<std::string>(11, "1499:0/77")},
    {"the release stops it",
     {{Step::Press, 0, kRight, {kRightCode}}, {Step::Poll, 500}, {Step::Release, 550, kRight}, {Step::Poll, 5000}},
     {"500:0/77"}},
    {"another key takes over, with its own delay",
     {{Step::Press, 0, kRight, {kRightCode}},
      {Step::Poll, 500},
      {Step::Press, 550, kUp, {kUpCode}},
      {Step::Poll, 1049},
      {Step::Poll, 1050}},
     {"500:0/77", "1050:0/72"}},
    {"the older key's release leaves the new one repeating",
     {{Step::Press, 0, kRight, {kRightCode}},
      {Step::Press, 100, kUp, {kUpCode}},
      {Step::Release, 200, kRight},
      {Step::Poll, 600}},
     {"600:0/72"}},
    {"a modifier pressed while a key is held ends that key's repeat",
     {{Step::Press, 0, kRight, {kRightCode}}, {Step::Press, 100, kShift, {}}, {Step::Poll, 5000}},
     {}},
    {"a key that gave nothing repeats nothing", {{Step::Press, 0, kRight, {}}, {Step::Poll, 5000}}, {}},
    {"every code of a press, in order",
     {{Step::Press, 0, kRight, {characterKey('^'), characterKey('e')}}, {Step::Poll, 500}},
     {"500:94/0", "500:101/0"}},
    {"of a press that brought more, the first four",
     {{Step::Press,
       0,
       kRight,
       {characterKey('a'), characterKey('b'), characterKey('c'), characterKey('d'), characterKey('e'),
        characterKey('f')}},
      {Step::Poll, 500}},
     {"500:97/0", "500:98/0", "500:99/0", "500:100/0"}},
    {"a lost focus stops it", {{Step::Press, 0, kRight, {kRightCode}}, {Step::Stop, 100}, {Step::Poll, 5000}}, {}},
    {"pressing the same key again starts its delay again",
     {{Step::Press, 0, kRight, {kRightCode}},
      {Step::Release, 400, kRight},
      {Step::Press, 450, kRight, {kRightCode}},
      {Step::Poll, 949},
      {Step::Poll, 950}},
     {"950:0/77"}},
};

// Plays each script from its first event to its last and compares the whole list of repeats, so a
// missing, extra or misplaced one fails the case.
TEST(KeyRepeat, FollowsThePcTypematic) {
    for (const Case& c : kCases) {
        // A new repeater for each case, so that no held key or due time carries over from the one
        // before.
        KeyRepeater repeater;
        std::vector<std::string> got;
        for (const Event& event : c.events) {
            // The scripts count in milliseconds, the repeater in microseconds.
            const std::uint64_t at_us = event.at_ms * 1000;
            switch (event.step) {
                case Step::Press:
                    // The press comes before its codes, since addCode names no key and adds to the
                    // latest press. A press with no codes still counts: Shift at 100 ms ends the
                    // repeat of Right.
                    repeater.pressed(event.key, at_us);
                    for (const KeyPress code : event.codes) {
                        repeater.addCode(code);
                    }
                    break;
                case Step::Release:
                    repeater.released(event.key);
                    break;
                case Step::Stop:
                    repeater.stop();
                    break;
                case Step::Poll:
                    // One call may run the callback many times, once for each code of each repeat
                    // due. The poll at 1499 ms gives 11, as 500 + 10 x 91.74 = 1417.4 is due and
                    // 1509.14 is not.
                    repeater.repeatsUntil(at_us, [&](KeyPress code) { got.push_back(describe(event.at_ms, code)); });
                    break;
            }
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Checks the due time itself, to the microsecond, which the millisecond scripts above cannot do.
TEST(KeyRepeat, TellsWhenTheNextRepeatIsDue) {
    KeyRepeater repeater;
    EXPECT_EQ(repeater.nextRepeat_us(), KeyRepeater::kNever);
    // Pressed at 1000 rather than 0, so that the due time proves to be counted from the press:
    // 1000 + 500000 = 501000.
    repeater.pressed(kRight, 1000);
    EXPECT_EQ(repeater.nextRepeat_us(), KeyRepeater::kNever) << "no code yet: nothing to repeat";
    repeater.addCode(kRightCode);
    // 500 ms after the press, then 91.74 ms after each repeat.
    EXPECT_EQ(repeater.nextRepeat_us(), 501000U);
    // The limit is inclusive: a repeat due at exactly 501000 is given, and the next is due at
    // 501000 + 91740 = 592740.
    repeater.repeatsUntil(501000, [](KeyPress) {});
    EXPECT_EQ(repeater.nextRepeat_us(), 592740U);
    repeater.released(kUp);
    EXPECT_EQ(repeater.nextRepeat_us(), 592740U) << "another key's release changes nothing";
    repeater.released(kRight);
    EXPECT_EQ(repeater.nextRepeat_us(), KeyRepeater::kNever);
}

}  // namespace
}  // namespace quendrafel
