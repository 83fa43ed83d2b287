// Plays the game in a folder on the headless host and writes the first two
// pictures it shows as PBM files: the first intermission, and after a key
// the level's first frame. What the window must show, drawn by the same game
// code.
//
//   first_picture FOLDER INTERMISSION.pbm FIRST_FRAME.pbm
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "flow/flow.hpp"
#include "hosts/headless_host.hpp"
#include "services/current_host.hpp"
#include "services/program_end.hpp"

namespace {

struct PictureShown {};

// PBM's 1 is black, the screen's 1 white: inverted, so the file looks like
// the game.
std::string pbmOf(const std::uint8_t* bits) {
    std::string pbm = "P4\n640 480\n";
    for (int i = 0; i < quendrafel::kScreenBytes; ++i) {
        pbm += static_cast<char>(~bits[i]);
    }
    return pbm;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: first_picture FOLDER INTERMISSION.pbm FIRST_FRAME.pbm\n");
        return 2;
    }
    const std::filesystem::path outs[] = {std::filesystem::absolute(argv[2]), std::filesystem::absolute(argv[3])};
    std::filesystem::current_path(argv[1]);
    quendrafel::HeadlessHost host;
    host.keepPictures(true);
    // The intermission takes the key; the first frame shows while it waits.
    host.pressAtTick(1, quendrafel::characterKey(' '));
    host.onPresent = [&host, &outs] {
        std::ofstream(outs[host.presents() - 1], std::ios::binary) << pbmOf(host.lastPicture().data());
        if (host.presents() == 2) {
            throw PictureShown{};
        }
    };
    quendrafel::useHost(host);
    try {
        quendrafel::runGame();
    } catch (const PictureShown&) {
        return 0;
    } catch (const quendrafel::ProgramEnd& end) {
        std::fprintf(stderr, "the game ended before its first frame: %s\n", end.report.c_str());
    }
    return 1;
}
