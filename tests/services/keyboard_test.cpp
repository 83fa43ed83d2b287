/*
 * Checks how keys become text and how they are queued, looked at, taken and waited for. Each test
 * first scripts its host, with keys due at a numbered read or at a clock tick, and then calls the
 * services, where pollKey and waitKeys take from one queue and keyWaiting only looks at it. The
 * clock is the host's own, so a test can also tell whether a call waited and until which tick.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/ticks.hpp"
#include "tests/services/services_fixture.hpp"

namespace quendrafel::testing {
namespace {

using namespace std::string_literals;
using KeyboardTest = ServicesTest;

TEST(KeyText, IsTheCharacterOrZeroAndTheScanCode) {
    EXPECT_EQ(keyText(characterKey('a')), "a");
    EXPECT_EQ(keyText(characterKey('A')), "A");
    EXPECT_EQ(keyText(characterKey(' ')), " ");
    EXPECT_EQ(keyText(kEscapeKey), "\x1B");  // the scan code goes with a character
    EXPECT_EQ(keyText(KeyPress{0xE1, 0}), "\xE1");
    // The s suffix keeps the zero byte; as a plain C string, "\0H" would end at once and compare
    // as empty.
    EXPECT_EQ(keyText(scanKey(kScanUp)), "\0H"s);
    EXPECT_EQ(keyText(scanKey(kScanDown)), "\0P"s);
    EXPECT_EQ(keyText(scanKey(kScanLeft)), "\0K"s);
    EXPECT_EQ(keyText(scanKey(kScanRight)), "\0M"s);
    EXPECT_EQ(keyText(scanKey(59)), "\0;"s);  // F1
}

TEST_F(KeyboardTest, PollKeyTakesKeysInArrivalOrder) {
    host.pressAtRead(1, characterKey('a'));
    host.pressAtRead(1, scanKey(kScanRight));
    host.pressAtRead(1, characterKey('b'));
    host.pressAtRead(3, characterKey('c'));
    EXPECT_EQ(pollKey(), "a");
    EXPECT_EQ(pollKey(), "\0M"s);
    EXPECT_EQ(pollKey(), "b");
    EXPECT_EQ(pollKey(), "c");
    EXPECT_EQ(pollKey(), "");
    EXPECT_EQ(pollKey(), "");
}

TEST_F(KeyboardTest, PollKeyDoesNotWait) {
    host.pressAtTick(50, characterKey('a'));
    const auto start = host.now_us();
    // The key is not due before tick 50, so a call that waited would move the clock.
    EXPECT_EQ(pollKey(), "");
    EXPECT_EQ(host.now_us(), start);
}

TEST_F(KeyboardTest, KeyWaitingLeavesTheKeyForTheNextRead) {
    host.pressAtRead(1, characterKey('q'));
    host.pressAtRead(1, characterKey('r'));
    EXPECT_TRUE(keyWaiting());
    // Asking twice shows that looking takes nothing: q still comes first, and r is left for
    // waitKeys.
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(pollKey(), "q");
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(waitKeys(1), "r");
}

TEST_F(KeyboardTest, KeyWaitingIsFalseUntilAKeyArrives) {
    host.pressAtTick(2, characterKey('k'));
    int polls = 0;
    // The body only counts, so tick 2 is reached only if asking lets the clock go on. The limit
    // turns a stuck clock into a failure instead of a hang.
    while (!keyWaiting()) {
        ++polls;
        ASSERT_LT(polls, 1000) << "the key never arrived";
    }
    EXPECT_GT(polls, 0);
    EXPECT_GE(currentTick(), 2U);
    EXPECT_EQ(pollKey(), "k");
}

TEST_F(KeyboardTest, WaitKeysGivesOneCharacterAKey) {
    host.pressAtRead(1, scanKey(kScanRight));
    host.pressAtRead(1, characterKey('x'));
    host.pressAtRead(1, scanKey(kScanUp));
    host.pressAtRead(1, characterKey('y'));
    EXPECT_EQ(waitKeys(1), "\0"s);
    // A cursor key gives just its zero here, without the scan code, so three keys make three
    // characters.
    EXPECT_EQ(waitKeys(3), "x\0y"s);
}

TEST_F(KeyboardTest, WaitKeysWaitsForKeysStillToCome) {
    host.pressAtTick(5, characterKey('a'));
    host.pressAtTick(9, characterKey('b'));
    EXPECT_EQ(waitKeys(2), "ab");
    EXPECT_EQ(currentTick(), 9U);
}

TEST_F(KeyboardTest, WaitKeysForNoKeysReturnsAtOnce) {
    host.pressAtTick(5, characterKey('a'));
    const auto start = host.now_us();
    EXPECT_EQ(waitKeys(0), "");
    // 0.4 rounds to 0 keys.
    EXPECT_EQ(waitKeys(0.4F), "");
    EXPECT_EQ(host.now_us(), start);
    EXPECT_EQ(host.presents(), 0U);
}

TEST_F(KeyboardTest, WaitKeysForANegativeCountIsError5) {
    host.pressAtRead(1, characterKey('a'));
    EXPECT_EQ(fatalCode([] { waitKeys(-1); }), 5);
    // -0.6 rounds to -1; cutting off the fraction would give 0 and no error.
    EXPECT_EQ(fatalCode([] { waitKeys(-0.6F); }), 5);
}

TEST_F(KeyboardTest, WaitingWithNoKeyLeftInTheScriptStalls) {
    host.pressAtRead(1, characterKey('a'));
    // The second key never comes, and the host throws instead of letting the test hang.
    EXPECT_THROW(runOn(host, [] { waitKeys(2); }), HeadlessStall);
}

TEST_F(KeyboardTest, AClosedWindowEndsTheProgramDuringAKeyWait) {
    host.closeWindowAtTick(7);
    const GameEnd end = runOn(host, [] { waitKeys(1); });
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(end.report, "");
    EXPECT_TRUE(host.displayClosed());
    EXPECT_EQ(currentTick(), 7U);
}

TEST_F(KeyboardTest, AFullQueueDropsLaterKeys) {
    // Keys 0 to 69 all arrive at once; only the first 64 fit.
    for (int i = 0; i < 70; ++i) {
        host.pressAtRead(1, characterKey(static_cast<char>('0' + i)));
    }
    for (int i = 0; i < kKeyQueueCapacity; ++i) {
        ASSERT_EQ(pollKey(), std::string(1, static_cast<char>('0' + i))) << i;
    }
    // Keys 64 to 69 are lost, not held back until there is room.
    EXPECT_EQ(pollKey(), "");
}

TEST_F(KeyboardTest, TakingAKeyFromAFullQueueMakesRoomForOneMore) {
    for (int i = 0; i < kKeyQueueCapacity; ++i) {
        host.pressAtRead(1, characterKey('a'));
    }
    host.pressAtRead(1, characterKey('b'));  // dropped: 64 keys wait already
    host.pressAtRead(2, characterKey('c'));  // fits: the first read took one
    EXPECT_EQ(pollKey(), "a");
    std::string rest;
    // An empty text means that no key waits, which ends the loop.
    for (std::string key = pollKey(); !key.empty(); key = pollKey()) {
        rest += key;
    }
    EXPECT_EQ(rest, std::string(kKeyQueueCapacity - 1, 'a') + "c");
}

TEST_F(KeyboardTest, ANewHostStartsWithAnEmptyQueue) {
    host.pressAtRead(1, characterKey('a'));
    host.pressAtRead(1, characterKey('b'));
    EXPECT_EQ(pollKey(), "a");
    HeadlessHost other;
    // The key b still waits at this point and must not carry over to the new host.
    useHost(other);
    EXPECT_EQ(pollKey(), "");
}

}  // namespace
}  // namespace quendrafel::testing
