/*
 * Checks how a program ends, either by a fatal error or by endProgram. An action is run on the
 * host, and what comes back is its exit status and its report, which for an error is one line with
 * a code and a position. The position must be the same in each run, differ from place to place,
 * and not depend on the folder the source was built in.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/services/services_fixture.hpp"

namespace quendrafel::testing {
namespace {

class ProgramEndTest : public ServicesTest {
protected:
    GameFolder folder;
};

// An action that must end in a fatal error, the code it must give, and a name for the failure
// messages.
struct Failure {
    const char* what;
    int code;
    std::function<void()> action;
};

// One failure for every place in the services that raises one.
std::vector<Failure> failures() {
    // The captured image is 21 pixels wide, as both corners count, so at x 620 it would reach
    // column 640, one too far; its height still fits. The readItem entry closes the files first so
    // that no open file can give it something to read.
    return {
        {"setTextCursor", 5, [] { setTextCursor(31, 1); }},
        {"captureImage", 5, [] { captureImage(-10, -10, 10, 10); }},
        {"drawImage", 5, [] { drawImage(620, 459, captureImage(0, 0, 20, 20), DrawMode::Overwrite); }},
        {"waitKeys", 5, [] { waitKeys(-1); }},
        {"delaySeconds", 5, [] { delaySeconds(-1); }},
        {"openTextFile", 53, [] { openTextFile("MISSING.TXT"); }},
        {"readItem", 62,
         [] {
             closeAllFiles();
             readItem();
         }},
        {"openByteFile", 64, [] { openByteFile("*.spr"); }},
    };
}

TEST_F(ProgramEndTest, AFatalErrorReportsItsCodeAndPositionInOneLine) {
    for (const Failure& failure : failures()) {
        const GameEnd end = runOn(host, failure.action);
        EXPECT_NE(end.exitStatus, 0) << failure.what;
        // A status of -1 means that the action came back without ending the program.
        EXPECT_NE(end.exitStatus, -1) << failure.what << " returned";
        const auto report = parseReport(end.report);
        ASSERT_TRUE(report.has_value()) << failure.what << ": \"" << end.report << '"';
        EXPECT_EQ(report->code, failure.code) << failure.what;
        // The line is built again from the parsed numbers, so extra text around them fails here
        // even if parseReport accepts it.
        EXPECT_EQ(end.report,
                  "Error " + std::to_string(failure.code) + " at pgm-ctr: " + std::to_string(report->position));
        EXPECT_TRUE(host.displayClosed()) << failure.what;
    }
}

TEST_F(ProgramEndTest, EachPlaceThatFailsHasItsOwnPosition) {
    std::set<long> positions;
    for (const Failure& failure : failures()) {
        const long position = fatalPosition(failure.action);
        ASSERT_GE(position, 0) << failure.what;
        // insert reports false when the position is already in the set.
        EXPECT_TRUE(positions.insert(position).second) << failure.what << " shares position " << position;
        EXPECT_EQ(fatalPosition(failure.action), position) << failure.what << " moved between two runs";
    }
}

TEST_F(ProgramEndTest, TheGamesOwnErrorsNameTheirPlace) {
    const GameEnd first = runOn(host, [] { fatalError(kIndexOutOfRange); });
    // This call must stay on a line of its own: the position comes from the file's name and the
    // line, so two calls on one line would share it.
    const GameEnd second = runOn(host, [] { fatalError(kIndexOutOfRange); });
    const auto a = parseReport(first.report);
    const auto b = parseReport(second.report);
    ASSERT_TRUE(a && b) << first.report << " / " << second.report;
    EXPECT_EQ(a->code, 9);
    EXPECT_NE(a->position, b->position);
}

// The compiler names a file by the path it was given, which holds the folder
// the source was built from; the position must not change with it.
TEST(ErrorPosition, DependsOnTheFilesNameAndLineOnly) {
    const int position = errorPosition("levels.cpp", 27);
    // Absolute, relative and backslash paths must all come down to the bare file name.
    for (const char* path : {"/work/quendrafel/game/levels.cpp", "/tmp/ci/clone/game/levels.cpp",
                             "../../game/levels.cpp", "C:\\Games\\Quendrafel\\game\\levels.cpp"}) {
        EXPECT_EQ(errorPosition(path, 27), position) << path;
    }
    EXPECT_NE(errorPosition("levels.cpp", 28), position);
    EXPECT_NE(errorPosition("playfield.cpp", 27), position);
}

TEST_F(ProgramEndTest, EndProgramEndsQuietlyWithStatus0) {
    const GameEnd end = runOn(host, [] { endProgram(); });
    // The display closes as it does after an error, but the status is 0 and nothing is reported.
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_EQ(end.report, "");
    EXPECT_TRUE(host.displayClosed());
}

}  // namespace
}  // namespace quendrafel::testing
