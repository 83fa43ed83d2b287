/*
 * Checks the way from a game pad's input to the key a player's keyboard would give. The tests take
 * the stages singly first: the key table for an input and a player, the stick that turns positions
 * into single direction presses, and the slots that deal pads out to players. The last test runs
 * them together through Pads, where a pad's handle leads to its player and so to the key. Stick
 * and slots keep state between calls, so the order of the steps in each script is part of what is
 * tested.
 */
#include "hosts/pad_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quendrafel {
namespace {

// Makes keys comparable as short strings: "-" for no key, "scan 72" for a key without a character,
// otherwise the character itself. The scan code of a key with a character is left out, which is
// why Escape's is checked separately below.
std::string text(std::optional<KeyPress> key) {
    if (!key) {
        return "-";
    }
    if (key->character == 0) {
        return "scan " + std::to_string(key->scanCode);
    }
    // Escape has a character, but not a printable one, so it gets a word that can be read in a
    // failure message.
    if (key->character == kEscapeCharacter) {
        return "Escape";
    }
    return std::string(1, static_cast<char>(key->character));
}

// Every input of both players to the key the keyboard gives that player.
TEST(PadMap, EveryInputGivesItsPlayersKey) {
    struct Case {
        PadInput input;
        const char* player1;
        const char* player2;
    };
    const Case cases[] = {
        {PadInput::Up, "scan 72", "s"},    {PadInput::Down, "scan 80", "x"}, {PadInput::Left, "scan 75", "y"},
        {PadInput::Right, "scan 77", "c"}, {PadInput::Start, "p", "p"},      {PadInput::Back, "Escape", "Escape"},
        {PadInput::A, " ", " "},           {PadInput::B, " ", " "},          {PadInput::X, " ", " "},
        {PadInput::Y, " ", " "},
    };
    // Holds the table to the full number of inputs: when an input is added, this stops the test
    // until the table has a row for it.
    ASSERT_EQ(std::size(cases), kPadInputCount);
    for (const Case& c : cases) {
        const int input = static_cast<int>(c.input);
        EXPECT_EQ(text(padKey(1, c.input)), c.player1) << "input " << input;
        EXPECT_EQ(text(padKey(2, c.input)), c.player2) << "input " << input;
        // Player 0 is what a waiting pad has, and 3 is beyond the last player. Neither may give a
        // key.
        EXPECT_EQ(text(padKey(0, c.input)), "-") << "input " << input;
        EXPECT_EQ(text(padKey(3, c.input)), "-") << "input " << input;
    }
    // Escape is the key, not only its character: 27 and scan code 1.
    EXPECT_EQ(padKey(1, PadInput::Back)->scanCode, kScanEscape);
}

// Turns a direction into a word, with "-" for none, so that the step tables read plainly.
const char* name(std::optional<PadInput> input) {
    if (!input) {
        return "-";
    }
    // The order must follow the values of PadInput, because the value is the index and nothing
    // checks its range.
    constexpr const char* kNames[] = {"up", "down", "left", "right", "start", "back", "a", "b", "x", "y"};
    return kNames[static_cast<int>(*input)];
}

// A stick moved through positions, and the direction each position gives.
TEST(PadMap, AStickGivesOneKeyACrossing) {
    // One stick position: negative x is left and negative y is up. What it gives depends on the
    // steps before it too.
    struct Step {
        float x;
        float y;
        const char* gives;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // A direction is given when its axis crosses outwards, and again only after the axis has come
    // well back. At 0.55 down is given; returning to 0.45 or 0.4 does not make it ready again, but
    // 0.3 does, so the next 0.55 gives down once more. Jumping to the opposite side needs no stop
    // in the middle. Each axis is followed separately: with left still held, moving y to 0.7 gives
    // down, and letting y go does not give left again.
    const Case cases[] = {
        {"held to one side: one key",
         {{0.0F, 0.0F, "-"}, {-0.6F, 0.0F, "left"}, {-1.0F, 0.0F, "-"}, {-0.9F, 0.1F, "-"}, {-1.0F, 0.0F, "-"}}},
        {"inside the dead zone: nothing", {{0.45F, 0.0F, "-"}, {0.0F, -0.49F, "-"}, {-0.3F, 0.3F, "-"}}},
        {"back and out again: a key each time",
         {{1.0F, 0.0F, "right"}, {0.0F, 0.0F, "-"}, {1.0F, 0.0F, "right"}, {0.2F, 0.0F, "-"}, {0.7F, 0.0F, "right"}}},
        {"resting at the edge of the dead zone does not repeat",
         {{0.0F, 0.55F, "down"},
          {0.0F, 0.45F, "-"},
          {0.0F, 0.55F, "-"},
          {0.0F, 0.4F, "-"},
          {0.0F, 0.3F, "-"},
          {0.0F, 0.55F, "down"}}},
        {"from one side straight to the other", {{0.0F, -1.0F, "up"}, {0.0F, 1.0F, "down"}, {0.0F, -1.0F, "up"}}},
        {"from one side straight to the other, across",
         {{-1.0F, 0.0F, "left"}, {1.0F, 0.0F, "right"}, {-1.0F, 0.0F, "left"}}},
        {"a diagonal gives the direction leaned into last",
         {{-0.8F, 0.0F, "left"},
          {-0.8F, 0.7F, "down"},
          {-0.8F, 0.0F, "-"},
          {-0.8F, 0.7F, "down"},
          {0.0F, 0.7F, "-"},
          {0.8F, 0.7F, "right"}}},
        {"both axes at once: the one leaning further", {{0.6F, -0.9F, "up"}, {0.0F, 0.0F, "-"}, {0.9F, 0.6F, "right"}}},
    };
    for (const Case& c : cases) {
        // One stick lasts through all steps of a case, as each answer depends on what was held
        // before; the next case starts with a fresh one.
        Stick stick;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            EXPECT_STREQ(name(stick.moveTo(step.x, step.y)), step.gives) << c.what << ", step " << i + 1;
        }
    }
}

// Pads may report one axis at a time, so each call must leave the other axis as it was. While y
// stays at 0.8 and then 0.9, x returns to 0 and crosses again, giving left a second time without a
// second down.
TEST(PadMap, AxesOneByOneCrossLikeAStick) {
    Stick stick;
    EXPECT_STREQ(name(stick.moveX(-0.8F)), "left");
    EXPECT_STREQ(name(stick.moveY(0.8F)), "down");
    EXPECT_STREQ(name(stick.moveX(-1.0F)), "-");
    EXPECT_STREQ(name(stick.moveX(0.0F)), "-");
    EXPECT_STREQ(name(stick.moveY(0.9F)), "-");
    EXPECT_STREQ(name(stick.moveX(-0.8F)), "left");
}

// Events of pads coming and going, and each pad's player after them.
TEST(PadMap, PadsKeepTheirPlayers) {
    // The handle belongs to one plugging in and the identity to the pad, so a pad that returns has
    // a new handle with its old identity. Player 0 means that it waits.
    struct Event {
        bool connect;
        int handle;
        const char* identity;
        int player;  // of the connected pad; unused for a disconnect
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::vector<std::pair<int, int>> players;  // handle, player at the end
    };
    // A returning pad gets its old player if that one is free. Otherwise a new pad prefers a
    // player no pad has had: after "a" leaves player 1, "b" gets 2, and only then "c" gets 1. When
    // a pad goes, a waiting one takes its place at once, so "a" may come back to find itself
    // waiting. The same identity twice is two pads, not one.
    const Case cases[] = {
        {"first and second", {{true, 7, "a", 1}, {true, 3, "b", 2}}, {{7, 1}, {3, 2}}},
        {"a third waits", {{true, 1, "a", 1}, {true, 2, "b", 2}, {true, 3, "c", 0}}, {{1, 1}, {2, 2}, {3, 0}}},
        {"unplugged and back: its own player, with a new handle",
         {{true, 1, "a", 1}, {true, 2, "b", 2}, {false, 1, "", 0}, {true, 5, "a", 1}},
         {{5, 1}, {2, 2}, {1, 0}}},
        {"both unplugged, back in the other order",
         {{true, 1, "a", 1},
          {true, 2, "b", 2},
          {false, 1, "", 0},
          {false, 2, "", 0},
          {true, 3, "b", 2},
          {true, 4, "a", 1}},
         {{3, 2}, {4, 1}}},
        {"a waiting pad takes a player whose pad went",
         {{true, 1, "a", 1}, {true, 2, "b", 2}, {true, 3, "c", 0}, {false, 1, "", 0}, {true, 4, "a", 0}},
         {{3, 1}, {2, 2}, {4, 0}}},
        {"a new pad takes a player never used before one whose pad went",
         {{true, 1, "a", 1}, {false, 1, "", 0}, {true, 2, "b", 2}, {true, 3, "c", 1}},
         {{2, 2}, {3, 1}}},
        {"two pads of one kind (the same identity) get both players",
         {{true, 1, "same", 1}, {true, 2, "same", 2}, {false, 2, "", 0}, {true, 9, "same", 2}},
         {{1, 1}, {9, 2}}},
        {"a waiting pad that goes is forgotten",
         {{true, 1, "a", 1}, {true, 2, "b", 2}, {true, 3, "c", 0}, {false, 3, "", 0}, {false, 1, "", 0}},
         {{2, 2}, {3, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        PadSlots slots;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const Event& e = c.events[i];
            if (e.connect) {
                EXPECT_EQ(slots.connect(e.handle, e.identity), e.player) << c.what << ", event " << i + 1;
            } else {
                slots.disconnect(e.handle);
            }
        }
        // Disconnecting reports nothing, so a waiting pad's move to a player shows only here. A
        // handle that has gone must give 0.
        for (const auto& [handle, player] : c.players) {
            EXPECT_EQ(slots.playerOf(handle), player) << c.what << ", pad " << handle;
        }
    }
}

TEST(PadMap, PadsGiveTheirPlayersKeys) {
    Pads pads;
    EXPECT_EQ(pads.connect(10, "one"), 1);
    EXPECT_EQ(pads.connect(20, "two"), 2);
    EXPECT_EQ(pads.connect(30, "three"), 0);
    EXPECT_EQ(text(pads.keyForPress(10, PadInput::Left)), "scan 75");
    EXPECT_EQ(text(pads.keyForPress(20, PadInput::Left)), "y");
    EXPECT_EQ(text(pads.keyForPress(30, PadInput::Left)), "-");
    // No pad was ever connected with handle 99; it gives no key, just like a waiting pad.
    EXPECT_EQ(text(pads.keyForPress(99, PadInput::Start)), "-");
    EXPECT_EQ(text(pads.stickMoved(20, 0.0F, -1.0F)), "s");
    EXPECT_EQ(text(pads.stickMoved(20, 0.0F, -1.0F)), "-");
    // Each pad has a stick of its own: pad 20's, still held up, does not affect pad 10's. The next
    // call crosses y while x is still held over.
    EXPECT_EQ(text(pads.stickMovedX(10, 1.0F)), "scan 77");
    EXPECT_EQ(text(pads.stickMovedY(10, 1.0F)), "scan 80");
    // The waiting pad's stick, held over when it gets its player, gives no key.
    EXPECT_EQ(text(pads.stickMoved(30, -1.0F, 0.0F)), "-");
    pads.disconnect(10);
    EXPECT_EQ(pads.playerOf(30), 1);
    // The push to the left was already used up while the pad waited, so becoming player 1 does not
    // turn it into a key. The stick must return to the middle first.
    EXPECT_EQ(text(pads.stickMoved(30, -1.0F, 0.0F)), "-");
    EXPECT_EQ(text(pads.stickMoved(30, 0.0F, 0.0F)), "-");
    EXPECT_EQ(text(pads.stickMoved(30, -1.0F, 0.0F)), "scan 75");
    // Pad one comes back and waits; its stick starts afresh.
    EXPECT_EQ(pads.connect(11, "one"), 0);
    // Pad 30 going frees player 1 for the pad that waits under handle 11.
    pads.disconnect(30);
    EXPECT_EQ(pads.playerOf(11), 1);
}

}  // namespace
}  // namespace quendrafel
