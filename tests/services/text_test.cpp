/*
 * Checks how text reaches the screen: glyph cells, wrapping at column 80, print zones, line ends,
 * scrolling and cursor limits. A test places the cursor, prints, then reads the pixels back and
 * compares them with the font, so the printing code is judged by its result alone. Rows are often
 * filled with set pixels first, because a cell that is still solid was not written. The cursor and
 * the screen are shared state that the fixture resets before each test; within a test, every print
 * goes on from where the last one left the cursor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/services/services_fixture.hpp"

namespace quendrafel::testing {
namespace {

using TextTest = ServicesTest;

// Glyph checks are only worth something with a real font.
void expectDistinctGlyphs(const std::string& codes) {
    // Compares each code with the ones before it, so a repeated character in `codes` would fail
    // against itself. A failed ASSERT leaves only this helper; the calling test is marked as
    // failed but runs on.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto code = static_cast<unsigned char>(codes[i]);
        ASSERT_FALSE(glyphIsBlank(code)) << "the font has no glyph for code " << int{code};
        for (std::size_t j = 0; j < i; ++j) {
            ASSERT_NE(kFont8x16[code], kFont8x16[static_cast<unsigned char>(codes[j])]);
        }
    }
}

void expectCursorAt(int row, int column) {
    EXPECT_EQ(textCursor().row, row);
    EXPECT_EQ(textCursor().column, column);
}

// Marks every cell of a text row, so that a cell that gets written shows it.
void fillTextRow(int row) { drawBox(0, (row - 1) * 16, 639, row * 16 - 1, 1); }

// True only if all 16 pixel rows of the cell are solid. A printed space fails this too, which lets
// the tests tell a written blank from an untouched cell.
bool cellIsFilled(int row, int column) {
    for (const std::uint8_t line : cellBytes(row, column)) {
        if (line != 0xFF) {
            return false;
        }
    }
    return true;
}

TEST_F(TextTest, CharactersReplaceTheirWholeCellAtTheCursor) {
    expectDistinctGlyphs("AB");
    // A full screen shows any pixel written outside the two cells, and any
    // cell pixel that is not replaced.
    drawBox(0, 0, 639, 479, 1);
    setTextCursor(3, 5);
    printText("AB");
    EXPECT_TRUE(cellShows(3, 5, 'A'));
    EXPECT_TRUE(cellShows(3, 6, 'B'));
    expectCursorAt(3, 7);
    int unchanged = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            // Row 3 starts at pixel row (3 - 1) * 16 = 32 and column 5 at pixel column (5 - 1) * 8
            // = 32. Two cells side by side are 16 pixels wide and 16 high.
            const bool inside = y >= 32 && y < 48 && x >= 32 && x < 48;
            unchanged += inside ? 0 : screen.pixel(x, y);
        }
    }
    EXPECT_EQ(unchanged, kScreenWidth * kScreenHeight - 2 * 128);
}

TEST_F(TextTest, EveryCodeIsAGlyphWithoutControlMeaning) {
    expectDistinctGlyphs("A");
    // The string also holds codes 0, 10 and 13, so a print that stopped at a zero or obeyed a line
    // end would shift every later glyph.
    std::string all;
    for (int code = 0; code < 256; ++code) {
        all += static_cast<char>(code);
    }
    // 256 characters: rows 1 to 3 full, 16 on row 4.
    printText(all);
    for (int code = 0; code < 256; ++code) {
        // Code 79 belongs in row 1, column 80, code 80 in row 2, column 1, and code 255 in row 4,
        // column 16.
        EXPECT_TRUE(cellShows(1 + code / 80, 1 + code % 80, static_cast<unsigned char>(code))) << code;
    }
    expectCursorAt(4, 17);
}

// Column 80 is the critical place: a wrap done without looking at the length would move the cursor
// to row 6.
TEST_F(TextTest, EmptyTextWritesNothing) {
    fillTextRow(5);
    setTextCursor(5, 80);
    printText("");
    expectCursorAt(5, 80);
    EXPECT_TRUE(cellIsFilled(5, 80));
}

TEST_F(TextTest, TextThatWouldRunPastColumn80StartsOnTheNextLine) {
    expectDistinctGlyphs("AH");
    fillTextRow(4);
    setTextCursor(4, 75);
    // Eight characters from column 75 would end in column 82, so the whole text moves down instead
    // of being split after column 80.
    printText("ABCDEFGH");
    EXPECT_TRUE(cellIsFilled(4, 75)) << "nothing may be written on the old line";
    EXPECT_TRUE(cellShows(5, 1, 'A'));
    EXPECT_TRUE(cellShows(5, 8, 'H'));
    expectCursorAt(5, 9);
}

TEST_F(TextTest, TextEndingInColumn80StaysOnItsLineAndTheCursorMovesOn) {
    expectDistinctGlyphs("AH");
    setTextCursor(4, 73);
    // 73 + 8 - 1 = 80, so the text just fits. The cursor has no column 81 to wait in and goes to
    // the next row at once.
    printText("ABCDEFGH");
    EXPECT_TRUE(cellShows(4, 73, 'A'));
    EXPECT_TRUE(cellShows(4, 80, 'H'));
    expectCursorAt(5, 1);

    // Column 80 itself is written on its own row.
    setTextCursor(6, 76);
    printText("ABCD");
    expectCursorAt(6, 80);
    printText("H");
    EXPECT_TRUE(cellShows(6, 80, 'H'));
    expectCursorAt(7, 1);
}

TEST_F(TextTest, TextOfExactly80StartsANewLineUnlessInColumn1) {
    expectDistinctGlyphs("AZ");
    const std::string line = 'A' + std::string(78, '-') + 'Z';
    setTextCursor(4, 2);
    // From column 2 the text would end in column 81, so it moves to row 5 and fills it. From
    // column 1, as on row 8 below, it ends in column 80 and stays.
    printText(line);
    EXPECT_TRUE(cellShows(5, 1, 'A'));
    EXPECT_TRUE(cellShows(5, 80, 'Z'));
    expectCursorAt(6, 1);
    setTextCursor(8, 1);
    printText(line);
    EXPECT_TRUE(cellShows(8, 1, 'A'));
    EXPECT_TRUE(cellShows(8, 80, 'Z'));
    expectCursorAt(9, 1);
}

TEST_F(TextTest, TextLongerThan80StartsWhereTheCursorIsAndWraps) {
    expectDistinctGlyphs("ABC");
    // 6 characters fit on row 7, 80 on row 8, the last 14 on row 9.
    std::string text = std::string(5, 'A') + 'B' + std::string(93, 'A') + 'C';
    // No single row can hold 100 characters, so this text is split where the cursor stands. B is
    // the sixth character and lands in column 80; C is the hundredth, 100 - 6 - 80 = 14.
    setTextCursor(7, 75);
    printText(text);
    EXPECT_TRUE(cellShows(7, 75, 'A'));
    EXPECT_TRUE(cellShows(7, 80, 'B'));
    EXPECT_TRUE(cellShows(8, 1, 'A'));
    EXPECT_TRUE(cellShows(9, 14, 'C'));
    expectCursorAt(9, 15);
}

TEST_F(TextTest, PrintNumberWritesTheNumberAndOneSpaceAsOneText) {
    expectDistinctGlyphs("12-3");
    fillTextRow(2);
    setTextCursor(2, 1);
    // A number that is not negative gets a blank in the place of the sign, so 12 takes four cells.
    // Column 5 must stay solid to show that no fifth cell was written.
    printNumber(12);
    EXPECT_TRUE(cellShows(2, 1, ' '));
    EXPECT_TRUE(cellShows(2, 2, '1'));
    EXPECT_TRUE(cellShows(2, 3, '2'));
    EXPECT_TRUE(cellShows(2, 4, ' '));
    EXPECT_TRUE(cellIsFilled(2, 5));
    expectCursorAt(2, 5);

    // The minus sign takes the place of the leading blank: three cells from column 5 leave the
    // cursor in column 8.
    printNumber(-3);
    EXPECT_TRUE(cellShows(2, 5, '-'));
    EXPECT_TRUE(cellShows(2, 6, '3'));
    EXPECT_TRUE(cellShows(2, 7, ' '));
    expectCursorAt(2, 8);

    // " 12 " does not fit in columns 78 to 80, so all four go to the next row.
    fillTextRow(3);
    setTextCursor(3, 78);
    // The blanks count for the fit: 78 + 4 - 1 = 81 is one column too many, although the digits
    // alone would fit.
    printNumber(12);
    EXPECT_TRUE(cellIsFilled(3, 78));
    EXPECT_TRUE(cellShows(4, 2, '1'));
    expectCursorAt(4, 5);
}

// Zones are 14 columns wide and start in columns 1, 15, 29, 43 and 57. From column 57 on there is
// no further zone, and the line ends.
struct ZoneCase {
    int column;
    int nextRow;  // relative to the start row
    int nextColumn;
};

void PrintTo(const ZoneCase& c, std::ostream* out) { *out << "from column " << c.column; }

// Takes the parameter through WithParamInterface, since TestWithParam would bring in a second Test
// base beside the fixture's.
class PrintZoneTest : public ServicesTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(PrintZoneTest, MovesToTheNextZoneOrEndsTheLine) {
    const ZoneCase c = GetParam();
    fillTextRow(10);
    setTextCursor(10, static_cast<float>(c.column));
    nextPrintZone();
    expectCursorAt(10 + c.nextRow, c.nextColumn);
    // The zone gap is written with spaces, the rest of the row is left alone.
    for (int column = 1; column <= kTextColumns; ++column) {
        // From column 18 the spaces fill columns 18 to 28. When the line ends instead, nothing at
        // all may be written on the old row.
        const bool written = c.nextRow == 0 && column >= c.column && column < c.nextColumn;
        if (written) {
            EXPECT_TRUE(cellShows(10, column, ' ')) << "column " << column;
        } else {
            EXPECT_TRUE(cellIsFilled(10, column)) << "column " << column;
        }
    }
}

// The values include the first and last columns of zones: 14 still leads to 15, but 15 already
// leads to 29.
INSTANTIATE_TEST_SUITE_P(Columns, PrintZoneTest,
                         ::testing::Values(ZoneCase{1, 0, 15}, ZoneCase{8, 0, 15}, ZoneCase{14, 0, 15},
                                           ZoneCase{15, 0, 29}, ZoneCase{18, 0, 29}, ZoneCase{19, 0, 29},
                                           ZoneCase{29, 0, 43}, ZoneCase{43, 0, 57}, ZoneCase{56, 0, 57},
                                           ZoneCase{57, 1, 1}, ZoneCase{66, 1, 1}, ZoneCase{80, 1, 1}));

TEST_F(TextTest, PrintZonesLineUpTextsOfDifferentLengths) {
    printText("Level: ");
    nextPrintZone();
    expectCursorAt(1, 15);
    setTextCursor(2, 1);
    printText(std::string(17, 'x'));
    nextPrintZone();
    expectCursorAt(2, 29);
}

// A text written again draws only the cells that changed; whatever went over
// its cells in between (graphics, a scroll) must not leave a stale cell.
TEST_F(TextTest, TextWrittenAgainShowsEveryCellWhateverWentOverIt) {
    const std::string line = "Objects: 12 2999        ";
    const auto expectLine = [&](int row, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            ASSERT_EQ(cellBytes(row, static_cast<int>(i) + 1), kFont8x16[static_cast<unsigned char>(text[i])])
                << "row " << row << ", column " << i + 1;
        }
    };
    const auto printAt = [](int row, const std::string& text) {
        setTextCursor(static_cast<float>(row), 1);
        printText(text);
    };
    printAt(1, line);
    printAt(1, "Objects: 11 2998        ");
    expectLine(1, "Objects: 11 2998        ");
    // Graphics over part of the row, then the same text again.
    drawBox(0, 0, 100, 3, 1);
    // The box damaged only the top four pixel rows of some cells. The text is unchanged, so a
    // comparison of characters alone would skip them all and leave the damage.
    printAt(1, "Objects: 11 2998        ");
    expectLine(1, "Objects: 11 2998        ");
    const Image block = captureImage(0, 40, 20, 60);
    drawImage(30, 5, block, DrawMode::Overwrite);
    // The captured block is blank and takes pixels away, while this one adds a pixel in column 9,
    // where the text has a space.
    setPixel(70, 15, 1);
    printAt(1, "Objects: 11 2998        ");
    expectLine(1, "Objects: 11 2998        ");
    // A scroll moves the row's cells up with their pixels.
    printAt(2, line);
    // The line end on row 29 scrolls, so the text of row 2 arrives on row 1 and row 2 becomes
    // blank. Any record of what the cells hold has to move along, or the prints below would skip
    // cells wrongly.
    setTextCursor(29, 1);
    endLine();
    expectLine(1, line);
    printAt(1, "Objects: 10 2997        ");
    expectLine(1, "Objects: 10 2997        ");
    printAt(2, line);
    expectLine(2, line);
    // Bits written directly, by whoever clears the mark.
    fillScreenWithNoise(3);
    printAt(1, "Objects: 10 2997        ");
    expectLine(1, "Objects: 10 2997        ");
}

TEST_F(TextTest, EndLineGoesToColumn1OfTheNextRow) {
    setTextCursor(5, 10);
    endLine();
    expectCursorAt(6, 1);
    setTextCursor(28, 80);
    endLine();
    expectCursorAt(29, 1);
}

// A pattern in which every pixel row differs, so any shift shows.
std::vector<std::uint8_t> stripedScreen() {
    // The fill value repeats after 256 rows: rows 0 and 256 both get 3. The single marked byte
    // tells them apart, as it is 0 in one and 128 in the other.
    for (int y = 0; y < kScreenHeight; ++y) {
        std::memset(screen.row(y), (y * 7 + 3) & 0xFF, kScreenRowBytes);
        screen.row(y)[y % kScreenRowBytes] = static_cast<std::uint8_t>(y / 2);
    }
    // The pixels were written past the text services, so no row may still count as holding known
    // text.
    screen.textRowsKept = 0;
    return {screen.bits.begin(), screen.bits.begin() + kScreenBytes};
}

void expectScrolledOnce(const std::vector<std::uint8_t>& before) {
    for (int y = 0; y < kScreenHeight; ++y) {
        const std::uint8_t* row = screen.row(y);
        for (int b = 0; b < kScreenRowBytes; ++b) {
            // Pixel rows 0 to 447 are text rows 1 to 28 and take what stood 16 lower, 448 to 463
            // are the blank row 29, and row 30 keeps its pixels.
            const std::uint8_t expected = y < 448   ? before[static_cast<std::size_t>((y + 16) * kScreenRowBytes + b)]
                                          : y < 464 ? 0
                                                    : before[static_cast<std::size_t>(y * kScreenRowBytes + b)];
            ASSERT_EQ(row[b], expected) << "pixel row " << y << ", byte " << b;
        }
    }
}

class ScrollTest : public ServicesTest, public ::testing::WithParamInterface<int> {};

TEST_P(ScrollTest, LineEndFromRow29Or30ScrollsRows1To29Only) {
    const auto before = stripedScreen();
    setTextCursor(static_cast<float>(GetParam()), 40);
    endLine();
    expectScrolledOnce(before);
    expectCursorAt(29, 1);
}

INSTANTIATE_TEST_SUITE_P(FromRow, ScrollTest, ::testing::Values(29, 30));

TEST_F(TextTest, WritingPastColumn80OnTheLastRowsScrolls) {
    expectDistinctGlyphs("AZ");
    // Row 30 keeps its text; the character in row 29, column 80 moves up to row 28.
    setTextCursor(30, 1);
    printText("Z");
    setTextCursor(29, 80);
    printText("A");
    EXPECT_TRUE(cellShows(28, 80, 'A'));
    EXPECT_TRUE(cellShows(30, 1, 'Z'));
    expectCursorAt(29, 1);

    // The A changes row 30 itself, so expectScrolledOnce does not apply here and the parts are
    // compared one by one.
    const auto before = stripedScreen();
    setTextCursor(30, 80);
    printText("A");
    // Row 30 was written before the scroll and is never moved.
    EXPECT_TRUE(cellShows(30, 80, 'A'));
    for (int y = 0; y < 448; ++y) {
        ASSERT_EQ(0, std::memcmp(screen.row(y), before.data() + (y + 16) * kScreenRowBytes, kScreenRowBytes)) << y;
    }
    for (int y = 448; y < 464; ++y) {
        for (int b = 0; b < kScreenRowBytes; ++b) {
            ASSERT_EQ(screen.row(y)[b], 0) << y;
        }
    }
    expectCursorAt(29, 1);
}

TEST_F(TextTest, EndLinesFillTheScreenAndThenScroll) {
    expectDistinctGlyphs("0123456789");
    // Forty lines of a digit each: the last 29 stay, the oldest on row 1.
    for (int line = 0; line < 40; ++line) {
        printText(std::string(1, static_cast<char>('0' + line % 10)));
        endLine();
    }
    for (int row = 1; row <= 28; ++row) {
        EXPECT_TRUE(cellShows(row, 1, static_cast<unsigned char>('0' + (row + 11) % 10))) << row;
    }
    EXPECT_EQ(cellBytes(29, 1), (std::array<std::uint8_t, 16>{})) << "the row scrolled in is blank";
    expectCursorAt(29, 1);
}

struct CursorCase {
    float row;
    float column;
    bool allowed;
};

void PrintTo(const CursorCase& c, std::ostream* out) { *out << "row " << c.row << ", column " << c.column; }

class SetTextCursorTest : public ServicesTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(SetTextCursorTest, AcceptsRows1To30AndColumns1To80) {
    const CursorCase c = GetParam();
    // The fixture gives -1 when the call returned, so an allowed position must not end the run,
    // and a refused one must end it with error 5.
    const int code = fatalCode([&] { setTextCursor(c.row, c.column); });
    if (c.allowed) {
        EXPECT_EQ(code, -1);
        expectCursorAt(roundToInteger(c.row), roundToInteger(c.column));
    } else {
        EXPECT_EQ(code, 5);
    }
}

// Positions are rounded before the range check: 30.5 and 80.5 count as 30 and 80 and pass, while
// 0.5 becomes 0 and is refused.
INSTANTIATE_TEST_SUITE_P(Cases, SetTextCursorTest,
                         ::testing::Values(CursorCase{1, 1, true}, CursorCase{30, 80, true}, CursorCase{31, 1, false},
                                           CursorCase{1, 81, false}, CursorCase{0, 1, false}, CursorCase{1, 0, false},
                                           CursorCase{-1, 5, false}, CursorCase{30.5F, 80.5F, true},
                                           CursorCase{0.5F, 1, false}, CursorCase{1, 81.5F, false}));

TEST_F(TextTest, ClearingTheScreenHomesTheCursor) {
    setTextCursor(12, 34);
    printText("x");
    clearScreen();
    expectCursorAt(1, 1);
    EXPECT_EQ(countSetPixels(), 0);
    // The cursor is moved away again, since clearScreen has already left it at row 1, column 1 and
    // the next check would pass without any effect of setGraphicsMode.
    setTextCursor(12, 34);
    setGraphicsMode();
    expectCursorAt(1, 1);
}

}  // namespace
}  // namespace quendrafel::testing
