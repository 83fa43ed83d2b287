/*
 * Checks the pictures that renderLevel draws from a level file and the sprites in a game folder,
 * and the PNG files that store such pictures. Each RenderTest begins with a fresh folder holding
 * test sprites and L.LEV; a test may change files there before it renders. Squares cut from the
 * picture are turned into the same text that showSpriteFile gives for a sprite, so the two compare
 * as strings and a failure shows both shapes. Errors come back as text in the Rendering, apart
 * from its warnings.
 */
#include "tools/maker/render.hpp"

#include <gtest/gtest.h>

#include "tests/support/game_folder.hpp"
#include "tests/tools/maps.hpp"
#include "tools/maker/sprite_map.hpp"

namespace quendrafel::maker {
namespace {

namespace fs = std::filesystem;
using quendrafel::testing::GameFolder;
using testing::mapWith;

// The 20 x 20 square of `picture` at (left, top) as a sprite picture's text.
std::string squareAt(const Bitmap& picture, int left, int top) {
    // Any colour but 0 counts as lit. The square must lie wholly inside the picture, as its
    // coordinates go to at() unchecked.
    std::string text;
    for (int y = 0; y < kSpriteSide; ++y) {
        for (int x = 0; x < kSpriteSide; ++x) {
            text += picture.at(left + x, top + y) != 0 ? '#' : '.';
        }
        text += '\n';
    }
    return text;
}

std::string spriteText(const std::string& bytes, bool marked = false) { return showSpriteFile(bytes, marked); }

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        quendrafel::testing::writeTestSprites(folder);
        // The five symbols stand in cells far apart, so no tile covers another. The flag in column
        // 30, row 18 also tests the far corner.
        folder.write(
            "L.LEV",
            buildLevelFile(mapWith({{{3, 4}, 'S'}, {{1, 1}, '#'}, {{30, 18}, 'F'}, {{7, 2}, 'o'}, {{12, 9}, '='}}),
                           "l.txt"));
    }
    RenderRequest request(bool first_frame, bool crop) const {
        return RenderRequest{folder.path() / "L.LEV", folder.path(), first_frame, crop};
    }
    std::string sprite(const char* name) const { return spriteText(folder.read(name)); }

    GameFolder folder;
};

TEST_F(RenderTest, TilesStandInTheirCellsAsTheSpritesShowThem) {
    const Rendering rendering = renderLevel(request(false, false));
    ASSERT_TRUE(rendering.error.empty()) << rendering.error;
    EXPECT_TRUE(rendering.warnings.empty());
    const Bitmap& picture = rendering.picture;
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    // A cell's square starts at (column * 20, row * 20), which leaves a margin of 20 pixels at the
    // left and top. Column 1, row 1 is at (20, 20), and column 30, row 18 at (600, 360).
    EXPECT_EQ(squareAt(picture, 20, 20), sprite("Stein.spr"));
    EXPECT_EQ(squareAt(picture, 600, 360), sprite("Fahne.spr"));
    EXPECT_EQ(squareAt(picture, 140, 40), sprite("Point.spr"));
    EXPECT_EQ(squareAt(picture, 240, 180), sprite("Land.spr"));
    // The start cell draws nothing.
    std::string blank;
    for (int y = 0; y < kSpriteSide; ++y) {
        blank += std::string(kSpriteSide, '.') + "\n";
    }
    EXPECT_EQ(squareAt(picture, 60, 80), blank);
}

TEST_F(RenderTest, CropKeepsOnlyTheLevelArea) {
    const Rendering whole = renderLevel(request(false, false));
    const Rendering cropped = renderLevel(request(false, true));
    ASSERT_TRUE(cropped.error.empty()) << cropped.error;
    ASSERT_EQ(cropped.picture.width, 600);
    ASSERT_EQ(cropped.picture.height, 360);
    for (int y = 0; y < 360; y += 7) {
        for (int x = 0; x < 600; x += 3) {
            // Cropping takes away the margin, so (0, 0) here is (20, 20) in the whole picture. The
            // steps of 7 and 3 keep the loop short, and ASSERT stops at the first difference
            // instead of printing thousands.
            ASSERT_EQ(cropped.picture.at(x, y), whole.picture.at(x + 20, y + 20)) << x << ", " << y;
        }
    }
}

TEST_F(RenderTest, TheFirstFrameShowsPlayerTwosCraftOnTheStart) {
    const Rendering rendering = renderLevel(request(true, false));
    ASSERT_TRUE(rendering.error.empty()) << rendering.error;
    // Centred on the start cell's corner (60, 80): drawn from (50, 70).
    EXPECT_EQ(squareAt(rendering.picture, 50, 70), spriteText(folder.read("Obj.spr"), true));
    // The status line stands on text row 1, above the level.
    int lit = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 640; ++x) {
            lit += rendering.picture.at(x, y);
        }
    }
    EXPECT_GT(lit, 0);
    const Rendering level_only = renderLevel(request(false, false));
    // The counterpart to the lit pixels above: without the first frame this pixel row is dark, so
    // the light came from the status line and not from the level.
    for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(level_only.picture.at(x, 5), 0);
    }
}

TEST_F(RenderTest, AMissingSpriteIsASolidSquareAndNothingIsCreated) {
    fs::remove(folder.path() / "Fahne.spr");
    const Rendering rendering = renderLevel(request(false, false));
    ASSERT_TRUE(rendering.error.empty()) << rendering.error;
    ASSERT_EQ(rendering.warnings.size(), 1U);
    EXPECT_NE(rendering.warnings[0].find("Fahne.spr"), std::string::npos);
    std::string solid;
    for (int y = 0; y < kSpriteSide; ++y) {
        solid += std::string(kSpriteSide, '#') + "\n";
    }
    EXPECT_EQ(squareAt(rendering.picture, 600, 360), solid);
    // Both spellings are looked for, because where file names heed case a file created under the
    // other one would otherwise escape the test.
    EXPECT_FALSE(folder.exists("Fahne.spr"));
    EXPECT_FALSE(folder.exists("FAHNE.SPR"));
}

TEST_F(RenderTest, SpriteNamesMatchWithoutRegardToCase) {
    fs::rename(folder.path() / "Stein.spr", folder.path() / "STEIN.SPR");
    const Rendering rendering = renderLevel(request(false, false));
    EXPECT_TRUE(rendering.warnings.empty());
    EXPECT_EQ(squareAt(rendering.picture, 20, 20), sprite("STEIN.SPR"));
}

TEST_F(RenderTest, WithoutAStartTheFirstFrameStopsTheGame) {
    folder.write("L.LEV", buildLevelFile(mapWith({{{5, 5}, 'F'}}), "l.txt"));
    // The same level renders without an error when no first frame is asked for, so the missing
    // start matters only to the first frame.
    EXPECT_TRUE(renderLevel(request(false, false)).error.empty());
    const Rendering first_frame = renderLevel(request(true, false));
    EXPECT_NE(first_frame.error.find("Error 5"), std::string::npos) << first_frame.error;
}

TEST(PngWriter, WritesWhatItReadsBackScaled) {
    GameFolder folder;
    Bitmap picture{3, 2, {1, 0, 0, 0, 1, 1}};
    const std::string path = (folder.path() / "p.png").string();
    ASSERT_EQ(writePng(path, scaled(picture, 2)), "");
    const Bitmap back = readPng(path);
    ASSERT_EQ(back.width, 6);
    ASSERT_EQ(back.height, 4);
    // Each pixel becomes a block of 2 by 2, and halving the coordinates leads back to its source:
    // (5, 3) comes from (2, 1), which is lit. A picture 3 wide and 2 high also shows whether width
    // and height were swapped.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(back.at(x, y), picture.at(x / 2, y / 2)) << x << ", " << y;
        }
    }
    // The folder "no" does not exist. writePng has to report that in its returned text, which is
    // empty on success.
    EXPECT_NE(writePng((folder.path() / "no" / "p.png").string(), picture), "");
}

}  // namespace
}  // namespace quendrafel::maker
