// The command line: what each form asks for, and the lines refused.
#include "launch/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrafel::launch {
namespace {

// Takes the list by value so that a test can write the arguments as a braced list, an empty one
// included. The views point at string literals, which live for the whole run, so nothing here has
// to keep the text alive.
ParsedCommandLine parse(std::vector<std::string_view> args) { return parseCommandLine(args); }

// An empty error text is how a good line is told from a refused one. No arguments at all is a good
// line, and its folder stays empty instead of being filled in with a path.
TEST(CommandLine, NothingPlaysInTheCurrentFolder) {
    const auto parsed = parse({});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.folder, "");
    EXPECT_FALSE(parsed.options.campaign);
    EXPECT_FALSE(parsed.options.help);
    EXPECT_FALSE(parsed.options.version);
    EXPECT_FALSE(parsed.options.bothPlayers);
}

TEST(CommandLine, GoodLines) {
    // There is no column for bothPlayers: the loop works it out from the first argument, so a case
    // that uses --both-players has to put it first.
    struct Case {
        std::vector<std::string_view> args;
        std::string folder;
        bool campaign;
        bool help;
        bool version;
    };
    // A lone "-" is a folder name, not an option. In the pair of "--", the first ends the options
    // and the second is then the folder. Help and version may be asked for together, and both
    // flags are then set.
    const std::vector<Case> cases{
        {{"levels"}, "levels", false, false, false},
        {{"--campaign"}, "", true, false, false},
        {{"--help"}, "", false, true, false},
        {{"--version"}, "", false, false, true},
        // After "--" a name that looks like an option is a folder.
        {{"--", "--campaign"}, "--campaign", false, false, false},
        {{"--", "--"}, "--", false, false, false},
        {{"--both-players", "levels"}, "levels", false, false, false},
        {{"-"}, "-", false, false, false},
        {{"--help", "--version"}, "", false, true, true},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.args);
        // front() needs at least one argument, which is why the empty line has a test of its own.
        // The trace names just the first argument, so both cases that begin with "--" look alike
        // in a failure.
        SCOPED_TRACE(std::string(c.args.front()));
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.folder, c.folder);
        EXPECT_EQ(parsed.options.campaign, c.campaign);
        EXPECT_EQ(parsed.options.help, c.help);
        EXPECT_EQ(parsed.options.version, c.version);
        EXPECT_EQ(parsed.options.bothPlayers, c.args.front() == "--both-players");
    }
}

TEST(CommandLine, RefusedLines) {
    // The option's name ends at the first "=", so "--setting=sound=on" hands "sound=on" to
    // --setting, and the complaint is about the name "sound". An empty argument is refused, though
    // no argument is fine. Values left empty, as in "--join=" and "--gallery=", get the same
    // message as malformed ones. A gallery number may not start with a zero. The long one has 19
    // digits and would still fit in 64 bits, so it is refused for its length and not because it
    // overflows.
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases{
        {{"--fly"}, "unknown option '--fly'"},
        {{"--scaling", "wide"}, "scaling is whole or fit, not 'wide'"},
        {{"--setting", "fullscreen"}, "--setting takes NAME=VALUE, not 'fullscreen'"},
        {{"--setting=sound=on"}, "there is no setting 'sound'"},
        {{"--fullscreen=yes"}, "the option '--fullscreen' takes no value"},
        {{"-h"}, "unknown option '-h'"},
        {{"--campaign=yes"}, "the option '--campaign' takes no value"},
        {{"one", "two"}, "one folder only: 'one' and 'two'"},
        {{"--campaign", "levels"}, "give a folder or --campaign, not both"},
        {{""}, "the folder name is empty"},
        {{"--host", "--join", "K7Q2MX"}, "--host, --join or --watch: one of them"},
        {{"--join", "K7Q2MX", "--watch", "K7Q2MX"}, "--host, --join or --watch: one of them"},
        {{"--server", "ws://a/"}, "--server is for --host, --join, --watch and --gallery"},
        {{"--join", "K7Q2MX", "levels"},
         "--join and --watch play the host's levels: no folder, --campaign or --gallery"},
        {{"--watch", "K7Q2MX", "--campaign"},
         "--join and --watch play the host's levels: no folder, --campaign or --gallery"},
        {{"--join", "K7Q2MX", "--gallery", "7"},
         "--join and --watch play the host's levels: no folder, --campaign or --gallery"},
        {{"--gallery", "7", "levels"}, "give a folder, --campaign or --gallery: one of them"},
        {{"--gallery", "7", "--campaign"}, "give a folder, --campaign or --gallery: one of them"},
        {{"--gallery", "07"}, "a gallery set is named by its number, as the gallery shows it, not '07'"},
        {{"--gallery", "7/../1"}, "a gallery set is named by its number, as the gallery shows it, not '7/../1'"},
        {{"--gallery", "1234567890123456789"},
         "a gallery set is named by its number, as the gallery shows it, not '1234567890123456789'"},
        {{"--gallery="}, "a gallery set is named by its number, as the gallery shows it, not ''"},
        {{"--join", "K7Q2MX", "--both-players"}, "the host chooses the rules: --both-players is for --host"},
        {{"--join", "K7Q2MX", "--one-key"}, "--one-key is for --host"},
        {{"--host", "--one-key", "--both-players"}, "--one-key or --both-players, not both"},
        {{"--host", "--replay", "d.demo"}, "--replay plays a demo here: not with --host, --join or --watch"},
        {{"--join", "K7/../x"}, "a room's code is letters and digits, as the host was told it"},
        {{"--join="}, "a room's code is letters and digits, as the host was told it"},
    };
    for (const auto& [args, error] : cases) {
        // The whole message is compared, so any change of wording in the parser has to be made
        // here too. The expected text is also what identifies a failing case, since no trace is
        // added.
        EXPECT_EQ(parse(args).error, error);
    }
}

TEST(CommandLine, OnlineLines) {
    // Here each value is an argument of its own; the --join line below uses the "=" form, and both
    // have to be understood. Hosting goes together with a campaign and a recording, whereas
    // joining refuses a campaign.
    auto parsed = parse({"--host", "--campaign", "--server", "wss://example.org/play", "--record", "g.demo"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.host && parsed.options.campaign && parsed.options.online());
    EXPECT_EQ(parsed.options.server, "wss://example.org/play");
    // An address given with --server comes back from serverAddress unchanged, path included.
    EXPECT_EQ(serverAddress(parsed.options), "wss://example.org/play");
    parsed = parse({"--join=K7Q2MX"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.join, "K7Q2MX");
    EXPECT_TRUE(parsed.options.online());
    // A plain folder must not count as online, or an ordinary local game would be taken for a
    // network one.
    EXPECT_FALSE(parse({"levels"}).options.online());
}

TEST(CommandLine, AGallerySetPlaysAloneRecordedReplayedOrHostedOnline) {
    // The outer vector is a temporary, but the range-for keeps it alive until the loop ends, so
    // the reference to each line stays good.
    for (const std::vector<std::string_view>& args : std::vector<std::vector<std::string_view>>{
             {"--gallery", "7"},
             {"--gallery=7", "--server", "https://example.org/"},
             {"--gallery", "7", "--replay", "d.demo", "--fast"},
             {"--gallery", "7", "--host", "--record", "g.demo"},
         }) {
        const auto parsed = parse(args);
        // The argument count marks the failing line: 2, 3, 5 and 5, so the last two cannot be told
        // apart by it.
        EXPECT_EQ(parsed.error, "") << args.size();
        // The set's number is kept as text. The empty folder shows that the 7 was taken as the
        // option's value and did not also land as a folder name.
        EXPECT_EQ(parsed.options.gallery, "7");
        EXPECT_EQ(parsed.options.folder, "");
    }
}

TEST(CommandLine, HelpNamesEveryOptionTheKeysAndTheFiles) {
    const std::string help = helpText();
    // Each part is looked for by itself, with case mattering, so the help may be reordered or
    // reworded around these words. A part that is missing is printed, and the loop goes on to the
    // rest.
    for (const char* part : {"--campaign", "--both-players", "--help", "--version", "Up arrow", "y or z", "Escape",
                             "F12", "LEV.INI", "Obj.spr", "Stein.spr", "Fahne.spr", "Point.spr", "Land.spr"}) {
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace quendrafel::launch
