// The sprite files: how their bytes become the six images, whatever shape
// the files have.
#include "state/sprites.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/game_folder.hpp"
#include "tests/support/game_watch.hpp"
#include "tests/support/pictures.hpp"

namespace quendrafel::testing {
namespace {

// Ties a file name to the global image built from it. The image is not owned, and each new game
// rebuilds it, so a test must compare before it plays again.
struct SpriteFile {
    const char* name;
    const Image* image;
};

// Five files for six images: markedCraftImage has no entry because it is derived from the craft in
// Obj.spr.
const std::vector<SpriteFile> kSpriteFiles{{"Obj.spr", &craftImage},
                                           {"Stein.spr", &stoneImage},
                                           {"Fahne.spr", &flagImage},
                                           {"Point.spr", &pointImage},
                                           {"Land.spr", &padImage}};

// Picture pixel (x, y) of a sprite file: the lowest bit of byte 20x + y,
// colour 1 where the file has no such byte.
int filePixel(const std::string& bytes, int x, int y) {
    // x picks the run of 20 bytes and y the place in it: (0, 19) is byte 19, (1, 0) is byte 20 and
    // (19, 19) is byte 399.
    const auto k = static_cast<std::size_t>(20 * x + y);
    return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) & 1 : 1;
}

// Returns an empty string for a match, so comparing the result with "" makes a failure list the
// wrong pixels.
std::string imageDifferences(const Image& image, const std::string& bytes) {
    // The size comes first because the loops below read pixels up to (19, 19), which a smaller
    // image would not have.
    if (image.width != 20 || image.height != 20) {
        return "the image is " + std::to_string(image.width) + " x " + std::to_string(image.height);
    }
    std::string found;
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 20; ++y) {
            if (image.pixel(x, y) != filePixel(bytes, x, y)) {
                found += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    return found;
}

// Both ends are included, so the block is 7 columns by 6 rows, 42 pixels.
bool inMarkingBlock(int x, int y) { return x >= 6 && x <= 12 && y >= 7 && y <= 12; }

struct NoLevelGame {
    GameEnd end;
    std::vector<Shot> waits;
};

// Builds the images from the files in `folder` in a game with no level.
NoLevelGame playWithoutLevels(const GameFolder& folder) {
    // The empty list is what leaves the game without a level. It also adds LEV.INI to the folder,
    // which a test listing the files must expect.
    folder.write("LEV.INI", "");
    HeadlessHost host;
    // The watch has to exist before the game starts, and its waits are taken out before it and the
    // host go away on return.
    GameWatch watch(host);
    const GameEnd end = playGame(host);
    return {end, watch.waits};
}

TEST(SpriteFiles, RunColumnByColumnFromTheTopLeftOfTheSpriteArea) {
    GameFolder folder;
    writeTestSprites(folder);
    std::string pad(400, '\0');
    // These bytes tell columns from rows. With the picture's corner at (100, 100), byte 19 belongs
    // at (100, 119) and byte 20 at (101, 100); reading row by row would put them at (119, 100) and
    // (100, 101).
    for (const int k : {0, 19, 20, 399}) {
        pad[static_cast<std::size_t>(k)] = '\1';
    }
    folder.write("Land.spr", pad);
    const NoLevelGame game = playWithoutLevels(folder);
    ASSERT_EQ(game.end.exitStatus, 0);

    // The landing pad is the last picture loaded and stays on the screen.
    ASSERT_FALSE(game.waits.empty());
    const Bitmap shown = Bitmap::ofBits(game.waits[0].bits.data());
    Bitmap wanted;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 100}, {100, 119}, {101, 100}, {119, 119}}) {
        wanted.set(x, y, 1);
    }
    EXPECT_EQ(pictureDifferences(shown, wanted, kBelowStatusLine), "");
    EXPECT_EQ(imageDifferences(padImage, pad), "");
}

TEST(SpriteFiles, EachImageHoldsItsOwnFilesPixels) {
    // Bytes of every code, so only the lowest bit can decide.
    GameFolder folder;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    std::vector<std::string> contents;
    // Each file gets its own bytes, and all are written before the one game, so an image loaded
    // from the wrong file shows up.
    for (const SpriteFile& file : kSpriteFiles) {
        std::string bytes(400, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random() % 256);
        }
        contents.push_back(bytes);
        folder.write(file.name, bytes);
    }
    ASSERT_EQ(playWithoutLevels(folder).end.exitStatus, 0);
    // contents was filled in the order of kSpriteFiles, so one index finds both the image and its
    // bytes.
    for (std::size_t i = 0; i < kSpriteFiles.size(); ++i) {
        EXPECT_EQ(imageDifferences(*kSpriteFiles[i].image, contents[i]), "") << kSpriteFiles[i].name;
    }
}

// A line takes 22 bytes with its line end, so it does not match a column of 20 pixels. The first
// carriage return is byte 20, pixel (1, 0), and its line feed is pixel (1, 1). Twenty lines make
// 440 bytes, of which the last 40 lie past the picture.
std::string textLines(int count) {
    std::string text;
    for (int line = 0; line < count; ++line) {
        for (int i = 0; i < 20; ++i) {
            text += (line * 7 + i * 3) % 5 < 2 ? '1' : '0';
        }
        text += "\r\n";
    }
    return text;
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The bytes are a std::string because they may contain NULs.
struct ShapeCase {
    const char* label;
    std::string bytes;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of ShapeCase. Without
// it a failure would print the raw bytes of the object.
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.label; }

class SpriteFileShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(SpriteFileShape, GivesOnePixelPerByteAndColour1PastTheEnd) {
    GameFolder folder;
    // All five files get the same shape, so each loader path meets each case.
    for (const SpriteFile& file : kSpriteFiles) {
        folder.write(file.name, GetParam().bytes);
    }
    ASSERT_EQ(playWithoutLevels(folder).end.exitStatus, 0);
    for (const SpriteFile& file : kSpriteFiles) {
        EXPECT_EQ(imageDifferences(*file.image, GetParam().bytes), "") << file.name;
    }
}

// SevenBytes passes its length because the literal starts with a NUL and would otherwise be empty.
// With 399 zeros only pixel (19, 19) is past the end and becomes 1; with 600 bytes the 200 ones at
// the end must not reach the picture.
INSTANTIATE_TEST_SUITE_P(
    Game, SpriteFileShape,
    ::testing::Values(ShapeCase{"CharacterZeros", std::string(400, '0')},
                      ShapeCase{"CharacterOnes", std::string(400, '1')},
                      // Line ends are pixels too: carriage return 1, line feed 0.
                      ShapeCase{"TextLines", textLines(20)}, ShapeCase{"SevenBytes", std::string("\0\1\0\1\0\1\0", 7)},
                      ShapeCase{"EmptyFile", ""}, ShapeCase{"OneByteShort", std::string(399, '\0')},
                      ShapeCase{"LongerThan400Bytes", std::string(400, '\0') + std::string(200, '\1')}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SpriteFiles, AllMissingGiveSolidSquaresAndAreCreatedEmpty) {
    GameFolder folder;
    ASSERT_EQ(playWithoutLevels(folder).end.exitStatus, 0);
    for (const SpriteFile& file : kSpriteFiles) {
        EXPECT_EQ(imageDifferences(*file.image, ""), "") << file.name;
    }
    // The block is filled with 1, and here the craft around it is 1 as well.
    EXPECT_EQ(imageDifferences(markedCraftImage, ""), "") << "the marking block cannot be seen";
    EXPECT_EQ(folder.files(),
              (std::vector<std::string>{"FAHNE.SPR", "LAND.SPR", "LEV.INI", "OBJ.SPR", "POINT.SPR", "STEIN.SPR"}));
    // The solid squares exist only in memory; the files made for them hold no bytes.
    for (const char* name : {"FAHNE.SPR", "LAND.SPR", "OBJ.SPR", "POINT.SPR", "STEIN.SPR"}) {
        EXPECT_EQ(folder.read(name), "") << name;
    }
}

struct MarkingCase {
    const char* label;
    std::string craft;
};

void PrintTo(const MarkingCase& c, std::ostream* out) { *out << c.label; }

class MarkedCraft : public ::testing::TestWithParam<MarkingCase> {};

TEST_P(MarkedCraft, IsTheCraftWithTheBlockFilledIn) {
    GameFolder folder;
    writeTestSprites(folder);
    // This must follow writeTestSprites, which would otherwise put its own craft back.
    folder.write("Obj.spr", GetParam().craft);
    ASSERT_EQ(playWithoutLevels(folder).end.exitStatus, 0);
    ASSERT_EQ(markedCraftImage.width, 20);
    ASSERT_EQ(markedCraftImage.height, 20);
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 20; ++y) {
            // The block wins over the file: (6, 7) is 1 even if byte 127 is 0, while (5, 7) still
            // follows byte 107.
            const int wanted = inMarkingBlock(x, y) ? 1 : filePixel(GetParam().craft, x, y);
            EXPECT_EQ(markedCraftImage.pixel(x, y), wanted) << "(" << x << ", " << y << ")";
        }
    }
    // The marking must go into a copy; drawing it into craftImage itself would fail here.
    EXPECT_EQ(imageDifferences(craftImage, GetParam().craft), "");
}

// A craft that marking leaves unchanged. It tells filling from inverting, which would give the
// same result on an empty craft but clear this block.
std::string blockAlreadySet() {
    std::string bytes(400, '\0');
    for (int x = 6; x <= 12; ++x) {
        for (int y = 7; y <= 12; ++y) {
            bytes[static_cast<std::size_t>(20 * x + y)] = '\1';
        }
    }
    return bytes;
}

std::string checkered() {
    std::string bytes(400, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // k / 20 is x and k % 20 is y, so the colour is the parity of x + y: bytes 1 and 20 are 1,
        // byte 21 is 0.
        bytes[k] = static_cast<char>((k / 20 + k % 20) % 2);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Game, MarkedCraft,
                         ::testing::Values(MarkingCase{"EmptyCraft", std::string(400, '\0')},
                                           MarkingCase{"Checkered", checkered()},
                                           MarkingCase{"BlockAlreadySet", blockAlreadySet()}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quendrafel::testing
