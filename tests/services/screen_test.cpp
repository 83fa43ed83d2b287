/*
 * Checks drawing, capturing and change tracking on the one-bit screen. Most drawing tests fill the
 * screen with noise, copy it into a model of one byte per pixel, apply the expected change to the
 * model, call the real function and compare the whole screen, so a stray write anywhere shows up.
 * Captured images are compared with the screen pixel by pixel or by their packed rows. The later
 * tests change, copy and reuse images after drawing, because an image may hold its content both as
 * rows and as screen words, and the two must agree.
 */
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "tests/services/services_fixture.hpp"

namespace quendrafel::testing {
namespace {

using ScreenTest = ServicesTest;

// One value per pixel, row by row: what the screen should look like is
// worked out on this, pixel by pixel, and compared as a whole.
using Pixels = std::vector<std::uint8_t>;

// Reads the screen through its pixel function, so the model does not depend on how the bits are
// packed.
Pixels screenPixels() {
    Pixels pixels(static_cast<std::size_t>(kScreenWidth * kScreenHeight));
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(screen.pixel(x, y));
        }
    }
    return pixels;
}

// There is no range check, so x and y must be on the screen; a column past the right edge would
// land in the next row.
std::uint8_t& at(Pixels& pixels, int x, int y) { return pixels[static_cast<std::size_t>(y * kScreenWidth + x)]; }

// The first differing pixel, for a readable failure.
::testing::AssertionResult screenIs(const Pixels& expected) {
    const Pixels actual = screenPixels();
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const auto i = static_cast<std::size_t>(y * kScreenWidth + x);
            if (actual[i] != expected[i]) {
                // The cast to int prints a number; a std::uint8_t would be printed as a character.
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int{actual[i]};
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ScreenTest, SetPixelSetsTheColoursLowestBit) {
    // On a blank screen, a stray write of 0 to a neighbouring pixel would go unseen.
    fillScreenWithNoise(1);
    Pixels expected = screenPixels();
    struct Step {
        float colour;
        std::uint8_t value;
    };
    // The values alternate between 1 and 0, so from the second step on each call has to change the
    // pixel.
    for (const Step step : {Step{1, 1}, Step{2, 0}, Step{-1, 1}, Step{0, 0}, Step{49, 1}, Step{-2, 0}, Step{3, 1}}) {
        setPixel(5, 5, step.colour);
        at(expected, 5, 5) = step.value;
        ASSERT_TRUE(screenIs(expected)) << "colour " << step.colour;
    }
}

TEST_F(ScreenTest, SetPixelRoundsItsCoordinatesAndIgnoresPointsOffTheScreen) {
    fillScreenWithNoise(2);
    Pixels expected = screenPixels();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [x, y] : {std::pair{640.0F, 0.0F},
                               {-1.0F, 0.0F},
                               {0.0F, 480.0F},
                               {0.0F, -1.0F},
                               {639.5F, 10.0F},
                               {10.0F, 479.5F},
                               {nan, 3.0F},
                               {3.0F, nan},
                               {1E9F, 1E9F}}) {
        // Both colours are drawn because the noise under a wrongly hit pixel is unknown: one of
        // the two would change it, but the second could also put it back.
        setPixel(x, y, 1);
        setPixel(x, y, 0);
    }
    ASSERT_TRUE(screenIs(expected));

    // Ties go to the even neighbour; -0.5 is still column 0.
    setPixel(2.5F, 3.5F, 1);
    // 2.5 goes down to 2 and 3.5 goes up to 4.
    at(expected, 2, 4) = 1;
    setPixel(-0.5F, 0.4F, 0);
    at(expected, 0, 0) = 0;
    // 639.4 rounds to the last column, while 639.5 above rounds to 640 and is off the screen.
    setPixel(639.4F, 479.4F, 1);
    at(expected, 639, 479) = 1;
    EXPECT_TRUE(screenIs(expected));
}

// drawBox on the model: smaller x off the screen draws nothing, the rest clips.
void boxOnModel(Pixels& pixels, int x1, int y1, int x2, int y2, int colour) {
    // The left edge is tested and never clipped, unlike the other three.
    const int left = std::min(x1, x2);
    if (left < 0 || left >= kScreenWidth) {
        return;
    }
    // The box from (10, -5) to (20, 5) keeps rows 0 to 5 of its 11 columns, which makes 66 pixels.
    // A box wholly above or below the screen leaves an empty range, so the loop does not run.
    for (int y = std::max(0, std::min(y1, y2)); y <= std::min(kScreenHeight - 1, std::max(y1, y2)); ++y) {
        for (int x = left; x <= std::min(kScreenWidth - 1, std::max(x1, x2)); ++x) {
            at(pixels, x, y) = static_cast<std::uint8_t>(colour & 1);
        }
    }
}

TEST_F(ScreenTest, DrawBoxFillsTheClippedRectangleWhicheverCornersAreGiven) {
    // `covered` is the number of pixels the box fills, worked out by hand, so
    // the model is pinned as well.
    struct Box {
        int x1, y1, x2, y2, colour, covered;
    };
    const Box boxes[] = {// Edges on and off byte borders, single pixels and lines, both colours.
                         {0, 0, 7, 0, 1, 8},
                         {3, 4, 12, 9, 1, 60},
                         {1, 1, 1, 1, 0, 1},
                         {5, 2, 6, 3, 3, 4},
                         {8, 10, 23, 11, 49, 32},
                         {9, 20, 30, 21, -1, 44},
                         {100, 50, 163, 60, 2, 704},
                         {615, 200, 639, 210, 1, 275},
                         {0, 470, 639, 479, 0, 6400},
                         {317, 233, 318, 479, 1, 494},
                         // Clipped at the right and bottom edges, and at the top.
                         {630, 470, 650, 490, 1, 100},
                         {10, -5, 20, 5, 1, 66},
                         // The smaller x off the screen: not drawn at all, whichever corner has it.
                         {-1, 10, 20, 20, 1, 0},
                         {640, 0, 650, 10, 1, 0},
                         {-30, -30, -10, -10, 1, 0},
                         // Wholly below or above the screen.
                         {10, 480, 20, 490, 1, 0},
                         {10, -20, 20, -1, 0, 0}};
    for (const Box& b : boxes) {
        // The same box named by each of its four corner pairs; the result must not depend on the
        // choice.
        const int corners[4][4] = {
            {b.x1, b.y1, b.x2, b.y2}, {b.x2, b.y2, b.x1, b.y1}, {b.x2, b.y1, b.x1, b.y2}, {b.x1, b.y2, b.x2, b.y1}};
        for (const auto& c : corners) {
            const auto box = [&](int colour) {
                drawBox(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                        static_cast<float>(c[3]), static_cast<float>(colour));
            };
            // The 100 keeps the seed from going negative for boxes that start off the screen.
            fillScreenWithNoise(static_cast<std::uint32_t>(b.x1 + b.y1 + 100));
            Pixels expected = screenPixels();
            boxOnModel(expected, c[0], c[1], c[2], c[3], b.colour);
            box(b.colour);
            ASSERT_TRUE(screenIs(expected)) << "box " << c[0] << "," << c[1] << " - " << c[2] << "," << c[3];
            // The second pass uses a blank screen and colour 1 whatever the box's own colour is,
            // because a box drawn in 0 would leave no pixels to count.
            clearScreen();
            box(1);
            ASSERT_EQ(countSetPixels(), b.covered) << "box " << c[0] << "," << c[1] << " - " << c[2] << "," << c[3];
        }
    }
}

TEST_F(ScreenTest, ImageLayoutTakesCeilWidthOver8BytesARow) {
    struct Size {
        int width, height, rowBytes;
    };
    // 20 and 21 pixels both need 3 bytes, and 9 pixels already need 2.
    for (const Size s :
         {Size{20, 20, 3}, Size{21, 21, 3}, Size{1, 1, 1}, Size{8, 2, 1}, Size{9, 2, 2}, Size{640, 480, 80}}) {
        // Both corners belong to the rectangle, so the far one is at the size less 1.
        const Image image = captureImage(0, 0, static_cast<float>(s.width - 1), static_cast<float>(s.height - 1));
        EXPECT_EQ(image.width, s.width);
        EXPECT_EQ(image.height, s.height);
        EXPECT_EQ(image.rowBytes(), s.rowBytes) << s.width;
        EXPECT_EQ(image.rows().size(), static_cast<std::size_t>(s.rowBytes * s.height));
    }
}

// Compares an image with the screen rectangle at (left, top), and checks that
// the bits past the width are 0.
::testing::AssertionResult imageIsScreenAt(const Image& image, int left, int top) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.pixel(x, y) != screen.pixel(left + x, top + y)) {
                return ::testing::AssertionFailure() << "image pixel (" << x << ", " << y << ")";
            }
        }
        // An image 20 wide has 3 bytes, or 24 bits, in a row, so bits 20 to 23 are checked here.
        for (int x = image.width; x < image.rowBytes() * 8; ++x) {
            if (image.pixel(x, y) != 0) {
                return ::testing::AssertionFailure() << "bit " << x << " past the width in row " << y << " is set";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ScreenTest, CaptureCopiesTheRectangleAtAnyBitOffset) {
    fillScreenWithNoise(4);
    // The widths lie on and next to whole numbers of bytes, where the last byte of a row is full,
    // nearly empty or just begun.
    for (const int width : {1, 7, 8, 9, 16, 20, 21, 23, 24, 25, 31, 33, 48, 49, 100}) {
        // Columns 40 to 47 start at each of the eight bit positions in a byte.
        for (int left = 40; left < 48; ++left) {
            const Image image = captureImage(static_cast<float>(left), 30, static_cast<float>(left + width - 1), 34);
            ASSERT_TRUE(imageIsScreenAt(image, left, 30)) << "width " << width << " at x " << left;
        }
    }
}

TEST_F(ScreenTest, CaptureReachesTheRightAndBottomEdges) {
    fillScreenWithNoise(5);
    for (int left = 610; left < 620; ++left) {
        const Image image = captureImage(static_cast<float>(left), 459, 639, 479);
        ASSERT_TRUE(imageIsScreenAt(image, left, 459)) << left;
    }
    const Image whole = captureImage(0, 0, 639, 479);
    // A capture of the whole screen has the same 80 bytes a row as the screen itself, so the two
    // can be compared byte by byte.
    EXPECT_TRUE(std::equal(whole.rows().begin(), whole.rows().end(), screen.bits.begin()));
}

TEST_F(ScreenTest, CaptureTakesItsCornersInEitherOrder) {
    fillScreenWithNoise(6);
    const Image image = captureImage(100, 100, 119, 119);
    EXPECT_EQ(image.width, 20);
    EXPECT_EQ(image.height, 20);
    for (const auto& corners : {std::array<float, 4>{119, 119, 100, 100}, {119, 100, 100, 119}, {100, 119, 119, 100}}) {
        const Image other = captureImage(corners[0], corners[1], corners[2], corners[3]);
        EXPECT_EQ(other.width, 20);
        EXPECT_EQ(other.height, 20);
        // Swapped corners must give the same picture, not a mirrored one.
        EXPECT_EQ(other.rows(), image.rows());
    }
    const Image odd = captureImage(90, 90, 110, 110);
    EXPECT_EQ(odd.width, 21);
    EXPECT_EQ(odd.height, 21);
    EXPECT_TRUE(imageIsScreenAt(odd, 90, 90));
}

// Two corners and whether a capture between them is allowed.
struct Rectangle {
    float x1, y1, x2, y2;
    bool onScreen;
};

void PrintTo(const Rectangle& r, std::ostream* out) { *out << r.x1 << "," << r.y1 << " - " << r.x2 << "," << r.y2; }

// ServicesTest is already a googletest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class CaptureBoundsTest : public ServicesTest, public ::testing::WithParamInterface<Rectangle> {};

TEST_P(CaptureBoundsTest, BothCornersMustBeOnTheScreen) {
    const Rectangle r = GetParam();
    // fatalCode gives -1 when no error was raised. A capture is refused, not clipped, when either
    // corner is off the screen after rounding: 639.5 becomes 640 and fails, while -0.5 becomes 0
    // and passes.
    EXPECT_EQ(fatalCode([&] { captureImage(r.x1, r.y1, r.x2, r.y2); }), r.onScreen ? -1 : 5);
}

INSTANTIATE_TEST_SUITE_P(Corners, CaptureBoundsTest,
                         ::testing::Values(Rectangle{-10, -10, 10, 10, false}, Rectangle{10, 10, -10, -10, false},
                                           Rectangle{630, 470, 640, 479, false}, Rectangle{630, 470, 639, 480, false},
                                           Rectangle{0, -1, 5, 5, false}, Rectangle{639.5F, 0, 600, 5, false},
                                           Rectangle{0, 0, 639, 479, true}, Rectangle{639, 479, 639, 479, true},
                                           Rectangle{-0.5F, -0.5F, 639.4F, 479.4F, true}));

// Two different noise pictures: a captured image and the screen it goes on.
Image noiseImage(int width, int height, std::uint32_t seed) {
    // This overwrites the whole screen, so a caller that needs a certain background must draw it
    // afterwards.
    fillScreenWithNoise(seed);
    return captureImage(200, 200, static_cast<float>(200 + width - 1), static_cast<float>(200 + height - 1));
}

// Nothing is clipped here: the image must lie wholly on the screen. Pixels are 0 or 1, so the xor
// stays within one bit.
void imageOnModel(Pixels& pixels, const Image& image, int left, int top, DrawMode mode) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t& pixel = at(pixels, left + x, top + y);
            pixel = static_cast<std::uint8_t>(mode == DrawMode::Xor ? pixel ^ image.pixel(x, y) : image.pixel(x, y));
        }
    }
}

TEST_F(ScreenTest, DrawImageCombinesOnlyTheCoveredPixels) {
    struct Place {
        int left, top;
    };
    for (const int width : {1, 7, 8, 9, 20, 21, 24, 25, 40, 49}) {
        // The widths serve as seeds and none of them is 99, the seed of the background, so image
        // and screen hold different noise.
        const Image image = noiseImage(width, 5, static_cast<std::uint32_t>(width));
        // Every bit offset, and the screen's right and bottom edges.
        for (const Place p : {Place{16, 3}, Place{17, 3}, Place{18, 3}, Place{19, 3}, Place{20, 3}, Place{21, 3},
                              Place{22, 3}, Place{23, 3}, Place{640 - width, 475}, Place{0, 0}}) {
            for (const DrawMode mode : {DrawMode::Overwrite, DrawMode::Xor}) {
                // The background is made anew for each draw; otherwise an xor would work on what
                // the draw before it left.
                fillScreenWithNoise(99);
                Pixels expected = screenPixels();
                imageOnModel(expected, image, p.left, p.top, mode);
                drawImage(static_cast<float>(p.left), static_cast<float>(p.top), image, mode);
                ASSERT_TRUE(screenIs(expected)) << "width " << width << " at " << p.left << ", " << p.top
                                                << (mode == DrawMode::Xor ? " xor" : " overwrite");
            }
        }
    }
}

// An image keeps its rows as screen words once drawn; changed rows, a
// changed size or a copy changed apart must never draw the old words.
TEST_F(ScreenTest, AnImageChangedSinceItWasDrawnDrawsItsNewRows) {
    // Draws the image on a blank screen and reads it back through a new capture, so the result
    // shows what reached the screen and not what the image says of itself.
    const auto drawnAs = [](const Image& image, float left, float top) {
        clearScreen();
        drawImage(left, top, image, DrawMode::Overwrite);
        return captureImage(left, top, left + static_cast<float>(image.width - 1),
                            top + static_cast<float>(image.height - 1))
            .rows();
    };
    Image image = noiseImage(21, 21, 11);
    // The copy is made before the first draw and must not follow the changes made to the original.
    const Image copy = image;
    ASSERT_EQ(drawnAs(image, 101, 50), image.rows());
    std::vector<std::uint8_t> rows = image.rows();
    // With 3 bytes a row, byte 7 is the middle byte of row 2, which holds pixels 8 to 15.
    rows[7] ^= 0x5A;
    image.setRows(rows);
    EXPECT_EQ(drawnAs(image, 101, 50), image.rows()) << "new rows";
    EXPECT_EQ(drawnAs(copy, 101, 50), copy.rows()) << "the copy made before keeps its own rows";
    image.width = 20;
    for (std::size_t row = 0; row < 21; ++row) {
        // The leftmost pixel is the highest bit, so the third byte of a row 20 wide uses its upper
        // four bits and the rest must be 0. The row still takes 3 bytes.
        rows[row * 3 + 2] &= 0xF0;
    }
    image.setRows(rows);
    EXPECT_EQ(drawnAs(image, 101, 50), image.rows()) << "a narrower image";
    // setRows is not called this time. The image still holds a bit for column 19, and the masked
    // local rows say what may be drawn.
    image.width = 19;
    for (std::size_t row = 0; row < 21; ++row) {
        rows[row * 3 + 2] &= 0xE0;
    }
    EXPECT_EQ(drawnAs(image, 101, 50), rows) << "only the width changed";
    // A captured image drawn back at the same place, and elsewhere.
    const Image other = noiseImage(21, 21, 13);
    fillScreenWithNoise(12);
    Image background;
    // The background has to be saved before the other image covers it; this form fills an image
    // that already exists.
    captureImage(203, 17, 223, 37, background);
    const Pixels before = screenPixels();
    drawImage(203, 17, other, DrawMode::Overwrite);
    drawImage(203, 17, background, DrawMode::Overwrite);
    EXPECT_TRUE(screenIs(before));
    const std::vector<std::uint8_t> captured = background.rows();
    EXPECT_EQ(drawnAs(background, 310, 99), captured);
    // The image was drawn at other places before, so whatever it kept from the earlier capture
    // must be given up.
    captureImage(0, 0, 20, 20, background);
    EXPECT_EQ(drawnAs(background, 203, 17), background.rows()) << "captured again, elsewhere";
    // A capture keeps only screen words until its rows are asked for.
    fillScreenWithNoise(14);
    captureImage(57, 90, 77, 110, background);
    // The copy is made before anyone has asked for rows, so it must take the captured words with
    // it.
    const Image kept = background;
    // A separate capture supplies the expected rows, which leaves both kept and background without
    // rows of their own.
    const std::vector<std::uint8_t> first = captureImage(57, 90, 77, 110).rows();
    fillScreenWithNoise(15);
    captureImage(57, 90, 77, 110, background);
    EXPECT_EQ(kept.rows(), first) << "a copy keeps the capture it was made from";
    // If the two noise pictures were equal, the check above would prove nothing.
    ASSERT_NE(background.rows(), first);
    const std::vector<std::uint8_t> second = background.rows();
    // The rows were asked for just now, so a new capture is needed to get back to an image that
    // has none.
    captureImage(57, 90, 77, 110, background);
    background.width = 20;
    background.height = 20;
    // The first 20 rows of 3 bytes are kept; the loop then clears column 20, which the narrower
    // image no longer has.
    std::vector<std::uint8_t> narrowed(second.begin(), second.begin() + 20 * 3);
    for (std::size_t row = 0; row < 20; ++row) {
        narrowed[row * 3 + 2] &= 0xF0;
    }
    EXPECT_EQ(drawnAs(background, 101, 50), narrowed) << "a capture made smaller before its rows were made";
}

// What a host copies of a picture: the runs of bands that changed, inside
// the changed range, and nothing for a text written again unchanged.
TEST_F(ScreenTest, APictureNamesTheBandsOfRowsThatChanged) {
    using Runs = std::vector<std::pair<int, int>>;
    const auto shownRuns = [] {
        Runs runs;
        // The picture points into the screen's own bits and range, so the runs must be collected
        // before markShown resets them.
        forEachChangedRun(
            Picture{screen.bits.data(), screen.firstChangedRow, screen.lastChangedRow, screen.changedBands},
            [&](int first, int last) { runs.emplace_back(first, last); });
        screen.markShown();
        return runs;
    };
    clearScreen();
    // A cleared screen counts as changed throughout, and once shown it has no runs left.
    EXPECT_EQ(shownRuns(), (Runs{{0, kScreenHeight - 1}}));
    EXPECT_EQ(shownRuns(), Runs{});
    setTextCursor(1, 1);
    printText("Objects: 1");
    drawBox(100, 40, 120, 60, 1);                                   // bands 2 and 3
    setPixel(5, 479, 1);                                            // the last band
    // A band is 16 rows: rows 40 to 60 touch bands 2 and 3, which join into the run 32 to 63, and
    // row 479 is in band 29, which starts at 464.
    EXPECT_EQ(shownRuns(), (Runs{{0, 15}, {32, 63}, {464, 479}}));  // whole bands
    setTextCursor(1, 1);
    printText("Objects: 1");
    EXPECT_TRUE(screen.changed()) << "a text written again is still shown";
    EXPECT_EQ(shownRuns(), Runs{});
    const Image block = captureImage(0, 0, 20, 20);
    drawImage(300, 17, block, DrawMode::Xor);  // rows 17 to 37: bands 1 and 2
    // Bands 1 and 2 cover rows 16 to 47, but the run is cut to the changed range of 17 to 37.
    EXPECT_EQ(shownRuns(), (Runs{{17, 37}}));
    // A picture made by hand, without bands, changes its whole range.
    Runs whole;
    forEachChangedRun(Picture{screen.bits.data(), 200, 215},
                      [&](int first, int last) { whole.emplace_back(first, last); });
    EXPECT_EQ(whole, (Runs{{200, 215}}));
}

TEST_F(ScreenTest, XorTwiceLeavesTheScreenAsItWas) {
    const Image image = noiseImage(21, 21, 7);
    fillScreenWithNoise(8);
    const Pixels before = screenPixels();
    drawImage(333, 222, image, DrawMode::Xor);
    // Without this, a drawImage that did nothing would pass the test.
    EXPECT_FALSE(screenIs(before)) << "a noise image changes the screen";
    drawImage(333, 222, image, DrawMode::Xor);
    EXPECT_TRUE(screenIs(before));
}

TEST_F(ScreenTest, OverwriteMakesTheCoveredPixelsEqualTheImage) {
    const Image image = noiseImage(21, 21, 9);
    fillScreenWithNoise(10);
    drawImage(101, 57, image, DrawMode::Overwrite);
    EXPECT_EQ(captureImage(101, 57, 121, 77).rows(), image.rows());
}

TEST_F(ScreenTest, PaddingBitsOfAnImageNeverReachTheScreen) {
    // An image made by hand may carry set bits past its width.
    Image image;
    image.width = 20;
    image.height = 2;
    // Two rows of 3 bytes with all bits set, the four past the width included.
    image.setRows(std::vector<std::uint8_t>(6, 0xFF));
    for (const DrawMode mode : {DrawMode::Overwrite, DrawMode::Xor}) {
        clearScreen();
        drawImage(13, 40, image, mode);
        // Only 20 pixels in each of 2 rows may appear. Drawn at x 13 they end at column 32, so
        // column 33 is the first that a padding bit would reach.
        EXPECT_EQ(countSetPixels(), 40);
        EXPECT_EQ(screen.pixel(33, 40), 0);
    }
}

// A position for the upper left corner of an image 21 by 21, and whether the image fits there.
struct Placement {
    float x, y;
    bool onScreen;
};

void PrintTo(const Placement& p, std::ostream* out) { *out << "at " << p.x << ", " << p.y; }

class DrawBoundsTest : public ServicesTest, public ::testing::WithParamInterface<Placement> {};

// At (619, 459) the image ends at column 639 and row 479, the last ones, so one step further
// fails. Rounding comes first: 618.5 becomes 618 and fits, while 619.5 becomes 620 and does not.
TEST_P(DrawBoundsTest, TheWholeImageMustFitOrNothingIsDrawn) {
    const Placement p = GetParam();
    const Image image = noiseImage(21, 21, 11);
    clearScreen();
    EXPECT_EQ(fatalCode([&] { drawImage(p.x, p.y, image, DrawMode::Overwrite); }), p.onScreen ? -1 : 5);
    if (p.onScreen) {
        EXPECT_TRUE(imageIsScreenAt(image, roundToInteger(p.x), roundToInteger(p.y)));
    } else {
        // The error must come before the first pixel is written, so a refused image leaves no part
        // of itself behind.
        EXPECT_EQ(countSetPixels(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, DrawBoundsTest,
                         ::testing::Values(Placement{619, 459, true}, Placement{0, 0, true}, Placement{620, 459, false},
                                           Placement{619, 460, false}, Placement{-1, 0, false}, Placement{0, -1, false},
                                           Placement{619.5F, 0, false}, Placement{618.5F, 458.5F, true},
                                           Placement{-0.5F, 0, true}, Placement{5000, 5000, false}));

TEST_F(ScreenTest, ClearScreenBlanksEveryPixel) {
    fillScreenWithNoise(12);
    clearScreen();
    EXPECT_EQ(countSetPixels(), 0);
    // Noise again, since a screen that is already blank could not show that setGraphicsMode clears
    // it.
    fillScreenWithNoise(13);
    setGraphicsMode();
    EXPECT_EQ(countSetPixels(), 0);
}

}  // namespace
}  // namespace quendrafel::testing
