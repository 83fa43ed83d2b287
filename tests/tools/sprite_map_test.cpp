/*
 * Checks the way between a sprite's text picture, 20 lines of 20 characters, and its file of 400
 * bytes. The file runs down the columns, so pixel (x, y) is byte x * 20 + y, and the tests use
 * lopsided shapes to tell that from reading along the rows. buildSpriteFile is tested against
 * showSpriteFile and against the game's own loader, and bad pictures must raise a TextError.
 * Pixels count from 0, but the places in errors count from 1.
 */
#include "tools/maker/sprite_map.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "services/screen.hpp"
#include "state/sprites.hpp"
#include "tests/support/game_folder.hpp"
#include "tools/maker/char_grid.hpp"

namespace quendrafel::maker {
namespace {

// Takes {x, y} pairs from 0 to 19, with no check on the range. The order of the pairs does not
// matter and a repeated pair changes nothing.
std::string pictureWith(const std::vector<std::pair<int, int>>& lit) {
    std::vector<std::string> lines(kSpriteSide, std::string(kSpriteSide, '.'));
    for (const auto& [x, y] : lit) {
        lines[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    }
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

struct OnePixel {
    int x;
    int y;
    std::size_t byte;
};

void PrintTo(const OnePixel& p, std::ostream* out) { *out << "x " << p.x << ", y " << p.y << " is byte " << p.byte; }

class SpriteByteOrder : public ::testing::TestWithParam<OnePixel> {};

TEST_P(SpriteByteOrder, PixelLandsOnItsByteAndComesBack) {
    const OnePixel p = GetParam();
    const std::string picture = pictureWith({{p.x, p.y}});
    const std::string bytes = buildSpriteFile(picture, "one.txt");
    ASSERT_EQ(bytes.size(), 400U);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // A lit pixel is stored as 1. The neighbours (0, 1) and (1, 0) give bytes 1 and 20, which
        // a transposed file would swap.
        EXPECT_EQ(bytes[k], k == p.byte ? 1 : 0) << "byte " << k;
    }
    EXPECT_EQ(showSpriteFile(bytes, false), picture);
}

INSTANTIATE_TEST_SUITE_P(Corners, SpriteByteOrder,
                         ::testing::Values(OnePixel{0, 0, 0}, OnePixel{0, 1, 1}, OnePixel{1, 0, 20},
                                           OnePixel{0, 19, 19}, OnePixel{19, 0, 380}, OnePixel{19, 19, 399},
                                           OnePixel{6, 13, 133}),
                         [](const ::testing::TestParamInfo<OnePixel>& info) {
                             return "X" + std::to_string(info.param.x) + "Y" + std::to_string(info.param.y);
                         });

// An L with a short foot: wrong in any transposed or mirrored reading.
const std::string kEll = pictureWith({{2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 6}, {4, 6}, {17, 18}});

TEST(SpriteMap, TheGameDrawsTheBuiltFileAsThePictureShowsIt) {
    quendrafel::testing::GameFolder folder;
    folder.write("ELL.SPR", buildSpriteFile(kEll, "ell.txt"));
    loadSpriteFile("ELL.SPR");
    std::string drawn;
    for (int y = 0; y < kSpriteSide; ++y) {
        for (int x = 0; x < kSpriteSide; ++x) {
            // The game leaves the loaded sprite on the screen with its top left pixel at (100,
            // 100), so the picture is read back from there.
            drawn += screen.pixel(100 + x, 100 + y) != 0 ? '#' : '.';
        }
        drawn += '\n';
    }
    EXPECT_EQ(drawn, kEll);
}

TEST(SpriteShow, OnlyTheLowestBitCountsAndMissingPixelsAreLit) {
    // The characters '0' and '1', a carriage return (odd) and a line feed (even).
    std::string bytes(400, '0');
    // The character '0' is 48, even and so dark, while '1' is 49, odd and lit. Byte 21 is pixel
    // (1, 1) and gets 13; byte 22 is pixel (1, 2) and gets 10, which stays dark.
    bytes[0] = '1';
    bytes[21] = '\r';
    bytes[22] = '\n';
    const std::string shown = showSpriteFile(bytes, false);
    EXPECT_EQ(shown.substr(0, 20 * 21), pictureWith({{0, 0}, {1, 1}}));
    // The note goes by the byte's value, not by the character, so all 400 bytes count as odd ones
    // out even though they still draw.
    EXPECT_NE(shown.find("400 bytes are neither 0 nor 1"), std::string::npos) << shown;

    // 45 bytes: pixels from x 2, y 5 on are missing, drawn in colour 1.
    const std::string short_shown = showSpriteFile(std::string(45, '\0'), false);
    std::vector<std::pair<int, int>> lit;
    for (int k = 45; k < 400; ++k) {
        // Byte 45 is x 45 / 20 = 2 and y 45 % 20 = 5, the first pixel without a byte; 400 - 45
        // leaves 355 of them.
        lit.emplace_back(k / 20, k % 20);
    }
    EXPECT_EQ(short_shown.substr(0, 20 * 21), pictureWith(lit));
    EXPECT_NE(short_shown.find("the 355 pixels from x 2, y 5 on are missing"), std::string::npos) << short_shown;
}

TEST(SpriteShow, MarkedCraftFillsTheBlockOnly) {
    const std::string shown = showSpriteFile(buildSpriteFile(kEll, "ell.txt"), true);
    std::vector<std::pair<int, int>> lit{{2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 6}, {4, 6}, {17, 18}};
    // The block covers x 6 to 12 and y 7 to 12, 42 pixels. None of the shape's own pixels lies in
    // it, so the comparison also shows that the rest of the sprite stays as it was.
    for (int y = 7; y <= 12; ++y) {
        for (int x = 6; x <= 12; ++x) {
            lit.emplace_back(x, y);
        }
    }
    EXPECT_EQ(shown, pictureWith(lit));
}

TEST(SpriteMap, RefusesBadPicturesWithTheirPlace) {
    struct Case {
        std::string text;
        int line;
        int column;
    };
    // The first line one character too long.
    const std::string wide = kEll.substr(0, 20) + "." + kEll.substr(20);
    std::string letter = kEll;
    letter[static_cast<std::size_t>(3 * 21 + 5)] = 'X';
    const std::vector<Case> cases{
        {kEll.substr(0, 19 * 21), 20, 1},  // 19 lines
        {kEll + std::string(20, '.') + "\n", 21, 1},
        {wide, 1, 21},
        {letter, 4, 6},
    };
    for (const auto& c : cases) {
        // ADD_FAILURE notes the failure and goes on, unlike FAIL, so one accepted picture does not
        // keep the later cases from running.
        try {
            buildSpriteFile(c.text, "pic.txt");
            ADD_FAILURE() << "accepted a bad picture, line " << c.line;
        } catch (const TextError& error) {
            EXPECT_EQ(error.line, c.line) << error.what();
            EXPECT_EQ(error.column, c.column) << error.what();
        }
    }
}

}  // namespace
}  // namespace quendrafel::maker
