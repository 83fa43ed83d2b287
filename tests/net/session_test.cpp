// Before the first frame: two sessions meet through a stand-in for the
// server's relay, learn the round trip and the host's clock, and begin at
// one moment; a START that cannot be played is refused, naming why.
#include "net/session.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <tuple>

#include "net/server_url.hpp"

namespace quendrafel::net {
namespace {

constexpr std::uint64_t kMs = 1000;

// A message on its way, due at an absolute time on the host's clock whichever side it goes to; the
// receiver is still handed its own local time.
struct InFlight {
    std::uint64_t at_us;  // on the host's clock
    int to;               // 0 host, 1 guest
    Message message;
};

// The guest's clock runs `skew` ahead of the host's; each message takes
// `one_way` to arrive. ROOM and PEER come as the server sends them.
struct Meeting {
    // The times are in microseconds. The skew is signed and is added to the host's time to get the
    // guest's.
    Meeting(Session::Setup host_setup, Session::Setup guest_setup, std::uint64_t one_way_us, std::int64_t skew_us)
        : host(std::move(host_setup)), guest(std::move(guest_setup)), oneWay_us(one_way_us), skew_us(skew_us) {}

    Session host;
    Session guest;
    // One leg, between a game and the relay. What the relay passes on crosses two legs, so a test
    // that wants 60 ms from game to game gives 30 ms here.
    std::uint64_t oneWay_us;
    std::int64_t skew_us;
    std::deque<InFlight> inFlight;
    // Zero means not yet playing, which cannot be mistaken for a real time because run() starts
    // its clock at 1000 ms.
    std::uint64_t hostPlays_us = 0;  // host clock when each began
    std::uint64_t guestPlays_us = 0;

    // The sum is made in signed numbers so that a negative skew works too. With a skew of 5 s,
    // host time 1,000,000 is 1,000,000 for side 0 and 6,000,000 for side 1.
    std::uint64_t local(int side, std::uint64_t host_us) const {
        return side == 0 ? host_us : static_cast<std::uint64_t>(static_cast<std::int64_t>(host_us) + skew_us);
    }
    // Plays both sides in steps of 0.1 ms up to a moment, not for a length of time: run(3000 *
    // kMs) covers two seconds, since the clock starts at 1000 ms. A second call would start again
    // from there, so each meeting is run once.
    void run(std::uint64_t until_us) {
        for (std::uint64_t now = 1000 * kMs; now < until_us; now += 100) {
            // Deliveries come before sending, so even with no delay a message arrives one step,
            // 0.1 ms, after it was sent. Only the front is looked at, which keeps messages in the
            // order they were queued.
            while (!inFlight.empty() && inFlight.front().at_us <= now) {
                // A copy, because pop_front destroys the element before the message is handed
                // over.
                const InFlight delivery = inFlight.front();
                inFlight.pop_front();
                (delivery.to == 0 ? host : guest).receive(delivery.message, local(delivery.to, now));
            }
            for (int side = 0; side < 2; ++side) {
                Session& session = side == 0 ? host : guest;
                for (const Message& message : session.takeOutgoing(local(side, now))) {
                    relay(side, message, now);
                }
                if (session.state() == Session::State::Playing) {
                    std::uint64_t& began = side == 0 ? hostPlays_us : guestPlays_us;
                    // Keeps the first step at which the side was seen playing; later steps leave
                    // it alone.
                    began = began == 0 ? now : began;
                }
            }
        }
    }
    // Stands in for the server. A HELLO is not passed on: its sender gets a ROOM one leg later,
    // and a guest's HELLO also tells the host that a peer joined. As run() takes the host first,
    // the host's ROOM is queued ahead of that PEER when both say HELLO in one step.
    void relay(int from, const Message& message, std::uint64_t now) {
        if (std::holds_alternative<Hello>(message)) {
            const std::uint8_t seat = from == 0 ? kHostSeat : kGuestSeat;
            inFlight.push_back({now + oneWay_us, from, Room{seat, "K7Q2MX", Token{}}});
            if (from == 1) {
                inFlight.push_back({now + oneWay_us, 0, Peer{kGuestSeat, PeerEvent::Joined}});
            }
            return;
        }
        // Anything else goes unchanged to the other side, up one leg and down the next.
        inFlight.push_back({now + 2 * oneWay_us, 1 - from, message});
    }
};

Session::Setup hostSetup() {
    Session::Setup setup;
    setup.role = Role::Host;
    setup.build = "0.1";
    setup.start.options = {"both-players"};
    // The explicit length is needed for the second file: a literal of zero bytes would end at its
    // first one.
    setup.start.files = {{"LEV.INI", "L1\r\n"}, {"L1", std::string(540, '\0')}};
    return setup;
}

// Accepts exactly the option hostSetup() plays with, so the build is what a test changes to have
// the START refused.
Session::Setup guestSetup(std::string build = "0.1") {
    Session::Setup setup;
    setup.role = Role::Join;
    setup.build = std::move(build);
    setup.code = "K7Q2MX";
    setup.acceptsOption = [](const std::string& name) { return name == "both-players"; };
    return setup;
}

TEST(Session, BothBeginTogetherOnTheHostsClock) {
    for (const std::uint64_t one_way_ms : {0, 10, 60}) {
        // Halved because the relay adds two legs: 60 ms becomes two of 30 ms. The guest's clock is
        // 5 s ahead, so a mix-up of the two clocks would miss the tolerances below by far.
        Meeting meeting(hostSetup(), guestSetup(), one_way_ms * kMs / 2, 5000 * kMs);
        meeting.run(5000 * kMs);
        ASSERT_EQ(meeting.host.state(), Session::State::Playing);
        ASSERT_EQ(meeting.guest.state(), Session::State::Playing);
        EXPECT_EQ(meeting.guest.seat(), kGuestSeat);
        EXPECT_EQ(meeting.guest.start(), meeting.host.start());
        // The guest knows the host's clock to within the simulation's step.
        const std::uint64_t host_now = 4000 * kMs;
        // At host time 4000 ms the guest's own clock reads 9000 ms, and the session must take the
        // 5 s off again. The 200 us allowed are two steps of the simulation.
        const std::uint64_t guest_says = meeting.guest.sharedNow_us(meeting.local(1, host_now));
        EXPECT_NEAR(static_cast<double>(guest_says), static_cast<double>(host_now), 200.0);
        // Both moments were noted on the host's clock, so they compare directly, here to within
        // three steps.
        EXPECT_NEAR(static_cast<double>(meeting.guestPlays_us), static_cast<double>(meeting.hostPlays_us), 300.0);
        // The lead covers the one-way time with the margin (and the
        // simulation's steps of 0.1 ms, rounded up to a millisecond).
        const std::uint32_t lead =
            std::max<std::uint32_t>(SharedClock::kLeastLead_ms, one_way_ms + SharedClock::kJitterMargin_ms);
        EXPECT_GE(meeting.host.start().lead_ms, lead);
        EXPECT_LE(meeting.host.start().lead_ms, lead + 1);
    }
}

TEST(Session, AStartThatCannotBePlayedIsRefusedNamingWhy) {
    Meeting other_build(hostSetup(), guestSetup("0.2"), 5 * kMs, 0);
    other_build.run(3000 * kMs);
    EXPECT_EQ(other_build.guest.state(), Session::State::Ended);
    EXPECT_EQ(other_build.guest.endWords(), "the other game is another build (0.1; this one is 0.2)");
    // The refusal travels back: the host ends as well, with the guest's reason quoted behind its
    // own words.
    EXPECT_EQ(other_build.host.state(), Session::State::Ended);
    EXPECT_EQ(other_build.host.endWords(),
              "the other game refused: the other game is another build (0.1; this one is 0.2)");

    // From here startRefusal() is asked directly, without sessions. It returns the reason, or an
    // empty string for a START that can be played.
    const auto accepts = [](const std::string& name) { return name == "both-players"; };
    Start start;
    start.build = "0.1";
    start.options = {"both-players", "moon-gravity"};
    EXPECT_EQ(startRefusal(start, "0.1", accepts),
              "the other game plays with the option moon-gravity, which this game does not know");
    // Cleared so that the unknown option cannot be the reason for the refusals that follow.
    start.options = {};
    for (const char* name : {"../LEV.INI", "sub/L1", "C:L1", "", "..", "a b"}) {
        start.files = {{name, ""}};
        EXPECT_EQ(startRefusal(start, "0.1", accepts), "the other game sent a file whose name is not a plain file name")
            << name;
    }
    // Names that differ only in case count as the same, as they would be one file on a file system
    // that ignores case.
    start.files = {{"lev.ini", "a"}, {"LEV.INI", "b"}};
    EXPECT_EQ(startRefusal(start, "0.1", accepts), "the other game sent two files named LEV.INI");
    // A file without content is no reason to refuse.
    start.files = {{"LEV.INI", "L1"}, {"L1", ""}};
    EXPECT_EQ(startRefusal(start, "0.1", accepts), "");
}

// A game that begins anew on a seat it held (a reloaded page, whose clock
// began again): its HELLO carries the seat's token, it plays the START of
// the room's log, answers no ping before it knows the shared clock, and
// measures that clock afresh from the other game, still playing.
TEST(Session, ASeatTakenUpAgainPlaysTheRoomsStartOnAClockMeasuredAfresh) {
    constexpr std::uint64_t kOneWay_us = 5 * kMs;
    for (const std::uint8_t seat : {kGuestSeat, kHostSeat}) {
        SCOPED_TRACE("seat " + std::to_string(seat));
        Meeting meeting(hostSetup(), guestSetup(), kOneWay_us, 5000 * kMs);
        meeting.run(4000 * kMs);
        ASSERT_EQ(meeting.guest.state(), Session::State::Playing);
        // The game that stayed. The old session on the other seat is not used again; the resumed
        // one takes its place.
        Session& live = seat == kGuestSeat ? meeting.host : meeting.guest;
        const int live_side = seat == kGuestSeat ? 0 : 1;
        const std::uint8_t live_seat = seat == kGuestSeat ? kHostSeat : kGuestSeat;

        // The guest's setup serves for both seats, as it carries the room's code and no START of
        // its own.
        Session::Setup setup = guestSetup();
        setup.role = seat == kHostSeat ? Role::Host : Role::Join;
        setup.token = Token{7, 7, 7};
        Session resumed(setup);
        // The reloaded game's clock began 1.5 s ago.
        const auto local = [](std::uint64_t host_us) { return host_us - 6500 * kMs; };
        // Host time 8000 ms is 1500 ms on the reloaded clock, so the session has to find a
        // difference of 6500 ms. The variable outlives the loop below because the last check needs
        // the moment at which play began.
        std::uint64_t now = 8000 * kMs;
        const std::vector<Message> hello = resumed.takeOutgoing(local(now));
        ASSERT_EQ(hello.size(), 1U);
        EXPECT_EQ(std::get<Hello>(hello[0]), (Hello{kProtocolVersion, "0.1", setup.role, "K7Q2MX", setup.token}));
        resumed.receive(Room{seat, "K7Q2MX", setup.token}, local(now));
        resumed.receive(meeting.host.start(), local(now));
        // The START alone is not enough to play, as the shared clock is still unknown.
        EXPECT_EQ(resumed.state(), Session::State::Measuring);
        resumed.receive(Ping{live_seat, 1234}, local(now));
        EXPECT_TRUE(resumed.takeOutgoing(local(now)).empty()) << "a ping answered before the clock is known";
        resumed.receive(Peer{live_seat, PeerEvent::Joined}, local(now));

        std::deque<InFlight> in_flight;  // to: 0 the live game, 1 the resumed one
        // Stops at the first step in which the resumed game plays, or gives up after two seconds.
        for (; now < 10000 * kMs && resumed.state() != Session::State::Playing; now += 100) {
            while (!in_flight.empty() && in_flight.front().at_us <= now) {
                const InFlight delivery = in_flight.front();
                in_flight.pop_front();
                if (delivery.to == 0) {
                    live.receive(delivery.message, meeting.local(live_side, now));
                } else {
                    resumed.receive(delivery.message, local(now));
                }
            }
            for (const Message& message : resumed.takeOutgoing(local(now))) {
                in_flight.push_back({now + 2 * kOneWay_us, 0, message});
            }
            // When the host's seat is resumed, the live game is the guest, whose own clock is 5 s
            // off. The shared clock must still come out as the first host's.
            for (const Message& message : live.takeOutgoing(meeting.local(live_side, now))) {
                in_flight.push_back({now + 2 * kOneWay_us, 1, message});
            }
        }
        ASSERT_EQ(resumed.state(), Session::State::Playing);
        EXPECT_EQ(resumed.seat(), seat);
        // Holds for the host's seat too: the resumed session was given no files or options, so its
        // START can only be the one received.
        EXPECT_EQ(resumed.start(), meeting.host.start());
        // The shared clock is the host's first one, to within the steps.
        EXPECT_NEAR(static_cast<double>(resumed.sharedNow_us(local(now))), static_cast<double>(now), 300.0);
    }
}

TEST(Session, ASeatTakenUpAgainInARoomWhoseGameHadNotBegunEnds) {
    Session::Setup setup = guestSetup();
    setup.token = Token{7};
    Session resumed(setup);
    resumed.takeOutgoing(0);
    resumed.receive(Room{kGuestSeat, "K7Q2MX", setup.token}, 0);
    // No START came between ROOM and this PEER, unlike in the test above, and the session ends
    // instead of waiting for one.
    resumed.receive(Peer{kHostSeat, PeerEvent::Joined}, 0);
    EXPECT_EQ(resumed.state(), Session::State::Ended);
    EXPECT_EQ(resumed.endWords(), "the room's game had not begun");
}

TEST(ServerUrl, AddressesAndLinks) {
    // The defaults let a refused address stop after `ok`; the other fields are read only when
    // parsing succeeds.
    struct Case {
        const char* url;
        bool ok;
        bool secure = false;
        const char* host = "";
        const char* port = "";
        const char* path = "";
        const char* link = "";
    };
    // A missing port becomes 80 or 443 by the scheme and stays out of the link. An IPv6 host loses
    // its brackets when parsed and gets them back in the link, which leads to the server's root
    // whatever the path, as the /rooms row shows.
    const Case cases[] = {
        {"ws://localhost:8080/", true, false, "localhost", "8080", "/", "http://localhost:8080/index.html#join=AB12CD"},
        {"wss://games.example.org/rooms", true, true, "games.example.org", "443", "/rooms",
         "https://games.example.org/index.html#join=AB12CD"},
        {"ws://[::1]:9000", true, false, "::1", "9000", "/", "http://[::1]:9000/index.html#join=AB12CD"},
        {"ws://host", true, false, "host", "80", "/", "http://host/index.html#join=AB12CD"},
        {"http://host/", false},
        {"ws://", false},
        {"ws://host:0/", false},
        {"ws://host:70000/", false},
        {"ws://host:8x/", false},
        {"ws://user@host/", false},
        {"ws://host/a b", false},
    };
    for (const Case& c : cases) {
        const auto server = parseServerUrl(c.url);
        ASSERT_EQ(server.has_value(), c.ok) << c.url;
        if (server) {
            EXPECT_EQ(server->secure, c.secure);
            EXPECT_EQ(server->host, c.host);
            EXPECT_EQ(server->port, c.port);
            EXPECT_EQ(server->path, c.path);
            EXPECT_EQ(pageLink(*server, "AB12CD", false), c.link);
        }
    }
}

// The gallery asks the same server over HTTP: http:// is ws://, https:// is
// wss://, and the game server's own address serves as well.
TEST(ServerUrl, WebAddressesNameTheSameServer) {
    const struct {
        const char* web;
        const char* same;
    } cases[] = {
        {"http://localhost:8080/", "ws://localhost:8080/"},
        {"https://levels.example.org/gallery", "wss://levels.example.org/gallery"},
        {"https://[::1]", "wss://[::1]"},
        {"wss://levels.example.org/", "wss://levels.example.org/"},
    };
    for (const auto& c : cases) {
        const auto web = parseWebUrl(c.web);
        const auto same = parseServerUrl(c.same);
        // Both must have parsed before their fields are read below.
        ASSERT_TRUE(web && same) << c.web;
        EXPECT_EQ(std::tie(web->secure, web->host, web->port, web->path),
                  std::tie(same->secure, same->host, same->port, same->path))
            << c.web;
    }
    // Besides other schemes, missing hosts and user names, a scheme in capitals and one with a
    // single slash are refused.
    for (const char* refused : {"ftp://host/", "http://", "https://user@host/", "HTTP://host/", "http:/host/"}) {
        EXPECT_FALSE(parseWebUrl(refused)) << refused;
    }
}

}  // namespace
}  // namespace quendrafel::net
