/*
 * Draws a level into a bitmap by running the game's own code on copies of the files in a scratch
 * folder. renderLevel reads and copies the level and the sprites, enters the folder and calls
 * drawLevel, whose screen screenPicture turns into pixels. For a picture of the first frame, an
 * exception thrown from the host's present callback leaves the game's loop. Game state, screen and
 * host are shared by the whole process, so two renders must not overlap.
 */
#include "tools/maker/render.hpp"

#include <optional>
#include <stdexcept>

#include "flow/flow.hpp"
#include "hosts/headless_host.hpp"
#include "play/play.hpp"
#include "services/current_host.hpp"
#include "services/files.hpp"
#include "services/program_end.hpp"
#include "services/screen.hpp"
#include "state/game_state.hpp"
#include "state/levels.hpp"
#include "state/playfield.hpp"
#include "state/sprites.hpp"
#include "tools/maker/game_files.hpp"
#include "tools/maker/game_folder.hpp"
#include "tools/maker/level_map.hpp"
#include "tools/maker/sprite_map.hpp"

namespace quendrafel::maker {

namespace {

constexpr const char* kLevelName = "LEVEL.LEV";
constexpr int kLevelLeft = 20;
constexpr int kLevelTop = 20;
constexpr int kLevelWidth = 600;
constexpr int kLevelHeight = 360;

// Thrown from the host when the first frame is on the screen, to leave the
// frame loop there.
struct FrameShown {};

// The services keep a pointer to their host, so it must outlive every later
// use in this process.
HeadlessHost& frameHost() {
    static HeadlessHost host;
    return host;
}

Bitmap screenPicture(const Screen& shown, bool crop) {
    // Cropped, the picture's pixel (0, 0) is the screen's (20, 20) and its last, (599, 359), is
    // the screen's (619, 379).
    const int left = crop ? kLevelLeft : 0;
    const int top = crop ? kLevelTop : 0;
    Bitmap picture{crop ? kLevelWidth : kScreenWidth, crop ? kLevelHeight : kScreenHeight, {}};
    picture.pixels.reserve(static_cast<std::size_t>(picture.width * picture.height));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            picture.pixels.push_back(static_cast<std::uint8_t>(shown.pixel(left + x, top + y)));
        }
    }
    return picture;
}

// Builds the level in the current folder; with `first_frame`, plays into the
// first frame and keeps the screen as it shows then.
Screen drawLevel(bool first_frame) {
    // The steps below fill globals that an earlier render in this process may have set, so the
    // reset has to come first.
    resetToProgramStart();
    createPlayfield();
    buildSpriteImages();
    levelFiles(1) = kLevelName;
    gameState.levelCount = 1;
    gameState.level = 1;
    buildLevel();
    if (!first_frame) {
        return screen;
    }
    gameState.countdown = kLevelCountdown;
    Screen shown;
    HeadlessHost& host = frameHost();
    // The callback refers to a local variable but the host is static, so each way out below has to
    // clear it; a later present would otherwise write to a dead object.
    host.onPresent = [&shown] {
        shown = screen;
        throw FrameShown{};
    };
    useHost(host);
    try {
        runLevel();
    } catch (const FrameShown&) {
        host.onPresent = nullptr;
        return shown;
    } catch (...) {
        // A ProgramEnd passes through here on its way to renderLevel, which makes an error text of
        // it.
        host.onPresent = nullptr;
        throw;
    }
    host.onPresent = nullptr;
    // Reached when runLevel returns without having presented a frame: the screen as it stands is
    // the picture.
    return screen;
}

}  // namespace

Rendering renderLevel(const RenderRequest& request) {
    Rendering result;
    const GameFile level = readFileAt(request.level, kLevelBytes);
    if (level.outcome != GameFile::Outcome::kRead) {
        result.error = level.outcome == GameFile::Outcome::kStops ? "the game stops: " + level.problem
                                                                  : "cannot read " + request.level.string();
        return result;
    }
    // The optional lets the constructor run inside the try while the folder lives until the
    // function returns.
    std::optional<FreshFolder> scratch;
    try {
        scratch.emplace();
    } catch (const std::runtime_error& error) {
        result.error = std::string(error.what());
        return result;
    }
    for (const SpriteFile& sprite_file : kSpriteFiles) {
        const char* name = sprite_file.name;
        const GameFile sprite = readGameFile(request.spriteFolder, name, kSpriteBytes);
        const std::string upper = upperCaseName(name);
        if (sprite.outcome == GameFile::Outcome::kStops) {
            result.error = "the game stops: " + sprite.problem;
            return result;
        }
        // Nothing is put into the scratch folder for a missing sprite, so the game itself meets
        // the gap and draws its square.
        if (sprite.outcome == GameFile::Outcome::kMissing) {
            result.warnings.push_back(std::string(name) + " is not in " + request.spriteFolder.string() +
                                      ": drawn as a solid square, as the game draws a missing sprite file");
            result.spriteMissing = true;
            continue;
        }
        if (!scratch->put(upper, sprite.bytes)) {
            result.error = "cannot write to the scratch folder";
            return result;
        }
    }
    if (!scratch->put(kLevelName, level.bytes)) {
        result.error = "cannot write to the scratch folder";
        return result;
    }
    try {
        // Relative paths in the request stop working once the current folder changes, so every
        // read of the maker's files comes before this.
        scratch->enter();
    } catch (const std::runtime_error& error) {
        result.error = std::string("cannot use the scratch folder: ") + error.what();
        return result;
    }
    try {
        result.picture = screenPicture(drawLevel(request.firstFrame), request.crop);
    } catch (const ProgramEnd& end) {
        // An end without a report still gets a text, because an empty error would pass for a
        // finished picture.
        result.error = "the game stops: " + (end.report.empty() ? std::string("it ended") : end.report);
    }
    return result;
}

}  // namespace quendrafel::maker
