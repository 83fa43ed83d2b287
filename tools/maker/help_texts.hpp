// The longer help of the maker's commands, below each command's options in
// its --help.
#pragma once

namespace quendrafel::maker {

// The raw string starts right after its opening parenthesis, so the text begins with an empty
// line; a closing parenthesis followed at once by a double quote would end it early. The 540 bytes
// are 30 x 18, stored down each column first, the order in which cellsOf walks a level: byte 19 is
// column 1 + 19 / 18 = 2, row 1 + 19 % 18 = 2.
inline constexpr const char* kLevelHelp = R"(
A map is 18 lines (rows 1 to 18, top to bottom) of 30 characters (columns 1 to
30, left to right), one character a cell:

  .  empty         F  flag          =  landing pad
  #  stone         o  point         S  start

build writes the level file the game reads: 540 bytes, column by column (byte
k is column 1 + k / 18, row 1 + k % 18). A map with the wrong number of lines,
a line of the wrong width or a character outside the legend is refused with
its file, line and column, and nothing is written. A byte-order mark and one
empty line at the end are fine. A map without a start or without a flag is
built, with a warning. MAP may be - for the standard input, LEVEL - for the
standard output.

show prints the map of any level file. Cells whose byte means nothing show as
?, and so do cells past the end of a short file; notes below the map say which
bytes they hold. A clean 540-byte file prints as a map that build takes back.
)";

// Pixels count from 0 where map cells count from 1, so nothing is added here: byte 45 is x = 45 /
// 20 = 2, y = 45 % 20 = 5. By the lowest-bit rule a byte of 2 shows as black and 3 as white. The
// marked part of player 2's craft is 7 x 6 = 42 pixels.
inline constexpr const char* kSpriteHelp = R"(
A picture is 20 lines (y = 0 to 19, top to bottom) of 20 characters (x = 0 to
19), '.' for colour 0 (black) and '#' for colour 1 (white).

build writes the sprite file the game reads: 400 bytes, column by column (byte
k is x = k / 20, y = k % 20), each 0 or 1. Mistakes are refused as for maps.

show prints any sprite file as the game draws it: only the lowest bit of a
byte counts, and pixels past the end of a short file are colour 1 (#).
--marked shows player 2's craft: the picture with x 6..12, y 7..12 filled.

The game's sprite files: Obj.spr (the craft), Stein.spr (stone), Fahne.spr
(flag), Point.spr (point), Land.spr (landing pad).
)";

// The numbers are typed out here, while the flight takes its own from the game's headers
// (kStartCountdown, kPadCountdown, kPointsPerLife), so a change there needs this text changed by
// hand. The rules match playSolo: it uses starts.back(), hence the last start counts, and a life
// lost to a stone is first tested by stepFrame in the next frame, hence "a frame after the last".
// With 3 lives and 50 points taken, 50 / 25 = 2 more make 5. "Not completable" needs a proof, yet
// it and "not decided" share exit status 1.
inline constexpr const char* kCheckHelp = R"(
FILE is a level list (a name ending in .INI, such as LEV.INI: every level it
names is checked, in order, relative to the list's folder) or a level file.
For each level it says:

  - the start cell: none (in a first level the game stops with fatal error 5),
    or several (the last in column order counts);
  - the flags, points, landing pads and stones; no flag ends the level at once;
  - cells whose values mean nothing, and a file that is not 540 bytes;
  - for a list: names the game cannot open, files that do not exist, and
    sprite files missing from the list's folder;
  - whether every flag can be reached from the start without touching a stone,
    flying as the game flies (the velocities the keys set, the move before the
    clamp, the limits of the playfield);
  - a tour for player 1 alone, one key a frame, that takes every flag before the
    countdown (3000 frames, set to 600 by each landing pad touched) runs out,
    with its length in frames and the frames it leaves to spare. A tour may
    fly into stones: each costs a life, sends the craft back to the start at
    rest and is gone, which opens walls. The tour loses as few lives as the
    search finds, the shortest first, and fetches points first when player 1
    needs their lives.

Each level's verdict, with player 1's 3 lives (and one more for every 25
points the tour takes):

  completable without losing a life   a tour touches no stone
  completable at the cost of N lives  the tour flies into N stones, named above
  not completable                     proved, never guessed: a flag that no
                                      flight reaches even through stones, or
                                      more stones on every way to a flag than
                                      player 1 has lives (the game is lost a
                                      frame after the last)
  not decided                         whatever the search cannot settle: it
                                      ran out of its budget of states, found
                                      no tour in time and cannot rule one out,
                                      or its tour needs more lives than player
                                      1 has and a better one is not ruled out

A level list is also flown as the campaign a player flies: lives and points
carry over from each level's tour to the next. The summary says how many lives
the tours lose in all, the fewest that player 1 has at any point, and whether
player 1 alone can win the whole list: "cannot win" only with a proof, else
"the tours found do not win the campaign" and it is not decided.

--plan also prints the tour: the frames at which player 1 presses a key, and
the frame at which each flag is taken.

--demo DEMO (with --plan and one folder's LEV.INI) also writes the tours as a
demo of the whole game, player 1 flying each level's tour, so that
`quendrafel --replay DEMO`, run in that folder, shows every level being
completed, stones flown into included. A level without a complete tour is
flown as far as the best attempt (the most flags) goes and then left with
Escape; the summary names those levels and why. An existing DEMO is kept
unless --force; a DEMO that is one of the files the game reads is refused.

Exit status: 0 when every level and the campaign can be completed, 1 when one
cannot (or is not decided, cannot be checked, or stops the game), 2 when a file
cannot be read.
)";

// Status 1 means the demo was played and ended otherwise; status 2 means it was not played at all.
// --force lifts the refusal over differing files, so such a replay may then diverge and end with
// 1. Progress goes to standard error, apart from the results.
inline constexpr const char* kReplayHelp = R"(
Plays the demo DEMO (as `quendrafel --record` writes it) on the game files in
--folder (the current folder when not given) without a window and without
waiting, and prints each level reached with both players' points and lives
and the countdown at its end, how the game ended, whether that is how the
recorded game ended, and a checksum of the last picture shown. A demo whose
files differ from the folder's (missing, or another checksum) is refused,
naming the file, unless --force. A replay that runs for more than a few
seconds says the level and read it has reached on standard error.

Exit status: 0 when the game ends as recorded, 1 when it diverges (the line
"replay:" says at which read and frame), 2 for a bad demo file or a refused
folder.
)";

// The new level has neither a start nor a flag, so the folder is a place to draw in and not yet a
// game: as the help of `check` says, a first level without a start stops the game with fatal error
// 5. Draw at least one start and one flag before playing it.
inline constexpr const char* kNewHelp = R"(
Makes FOLDER (which must be new, or empty) a game folder to start from: the
shipped campaign's five sprite files under the campaign's names, LEVEL01.LEV
with every cell empty, and LEV.INI naming it. Draw the level with `level
show` and `level build`, or open the folder in the level editor.

Exit status: 0 when the folder is made, 2 when FOLDER is there and not an
empty folder, or a file cannot be written.
)";

// The solid square follows from two rules: the game creates a missing file empty, and pixels past
// the end of a sprite file are colour 1, so all 400 come out white. The map's 30 x 18 cells, at 20
// x 20 pixels each, take 600 x 360 of the screen. Both crafts begin on the same start cell, which
// is why only one of them can be seen there.
inline constexpr const char* kRenderHelp = R"(
Draws the level with the game's own code and writes a black-and-white PNG of
the 640 x 480 screen. Sprite files are looked up without regard to case; a
missing one is drawn as a solid square, as the game does. --first-frame shows
the status line and the craft on the start (only player 2's is seen there).
)";

}  // namespace quendrafel::maker
