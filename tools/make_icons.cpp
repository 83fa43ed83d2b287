// make_icons: the desktop's icons and the window's icon, drawn from the craft
// sprite's text picture.
//
//   make_icons CRAFT.txt ICON_FOLDER HEADER.hpp
//
// writes ICON_FOLDER/SIDExSIDE.png for every icon size of the desktop and of
// the web page, the web page's maskable-SIDExSIDE.png, and the window icon's
// header.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/icons/icon_drawing.hpp"

namespace fs = std::filesystem;
namespace maker = quendrafel::maker;
namespace icons = quendrafel::icons;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_icons CRAFT.txt ICON_FOLDER HEADER.hpp\n");
        return 2;
    }
    try {
        // Binary, so the picture's line ends reach the parser as they are in the file.
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "make_icons: cannot read %s\n", argv[1]);
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        // The picture becomes a sprite file's bytes and those become pixels before any output is
        // touched, so a faulty drawing that throws here leaves the icon folder and the header as
        // they were.
        const auto sprite = maker::spriteFromBytes(maker::buildSpriteFile(text.str(), argv[1]));

        const fs::path folder = argv[2];
        fs::create_directories(folder);
        std::vector<int> sides = icons::kIconSides;
        sides.insert(sides.end(), icons::kWebIconSides.begin(), icons::kWebIconSides.end());
        for (const int side : sides) {
            const std::string name = std::to_string(side) + "x" + std::to_string(side) + ".png";
            // An empty string means the picture was written. The first failure ends the run, and
            // icons written before it stay in the folder.
            if (const std::string problem = maker::writePng((folder / name).string(), icons::drawIcon(sprite, side));
                !problem.empty()) {
                std::fprintf(stderr, "make_icons: %s: %s\n", name.c_str(), problem.c_str());
                return 1;
            }
        }
        // The prefix keeps this apart from the plain 512x512.png that the loop has already
        // written.
        const std::string maskable = "maskable-" + std::to_string(icons::kMaskableIconSide) + "x" +
                                     std::to_string(icons::kMaskableIconSide) + ".png";
        if (const std::string problem = maker::writePng((folder / maskable).string(),
                                                        icons::drawMaskableIcon(sprite, icons::kMaskableIconSide));
            !problem.empty()) {
            std::fprintf(stderr, "make_icons: %s: %s\n", maskable.c_str(), problem.c_str());
            return 1;
        }
        // The text is complete before the output is opened, since opening with trunc empties an
        // existing header.
        const std::string header = icons::iconHeader(icons::drawIcon(sprite, icons::kWindowIconSide));
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out << header;
        // The flush pushes out buffered text, so a failed write shows here and not unnoticed in
        // the destructor. A failed open ends here too, as the stream is already in its error
        // state.
        if (!out.flush()) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", argv[3]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_icons: %s\n", error.what());
        return 1;
    }
    return 0;
}
