// The page's game folder in memory (services/file_system_memory.cpp, in
// place of the system's file system): the files the page puts there through
// memory_folder::putFile, and the file system's calls on them, against a
// model of a folder tree; then a short game in that folder, which may only
// add empty files for names it misses.
//
// The input is a series of steps: a byte choosing the step, then its path
// and (for a file) its bytes, each a length byte and that many bytes.
#include "services/memory_folder.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/flow.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hosts/headless_host.hpp"
#include "services/current_host.hpp"
#include "services/file_system.hpp"
#include "services/files.hpp"
#include "services/program_end.hpp"
#include "state/levels.hpp"

namespace {

namespace file_system = quendrafel::file_system;
using quendrafel::fuzz::fail;
using quendrafel::fuzz::printable;

// Path -> a file's bytes, or nothing for a folder; "" is the game folder.
using Model = std::map<std::string, std::optional<std::string>>;

// Where a path leads from the game folder, as a system takes "." and "..";
// nothing when it climbs out.
std::optional<std::string> normalised(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string part(path.substr(at, slash - at));
        at = slash + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (parts.empty()) {
                return std::nullopt;
            }
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : "/") + part;
    }
    return joined;
}

// The folders on the way to `path`, outermost first.
std::vector<std::string> foldersOnTheWay(const std::string& path) {
    std::vector<std::string> folders;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        folders.push_back(path.substr(0, slash));
    }
    return folders;
}

// What putFile must do to the model, and whether it succeeds.
bool putInModel(Model& model, std::string_view path, const std::string& bytes) {
    const auto at = normalised(path);
    if (!at || at->empty()) {
        return false;
    }
    for (const std::string& folder : foldersOnTheWay(*at)) {
        if (const auto found = model.find(folder); found != model.end() && found->second) {
            return false;  // a file on the way
        }
    }
    if (const auto found = model.find(*at); found != model.end() && !found->second) {
        return false;  // a folder
    }
    for (const std::string& folder : foldersOnTheWay(*at)) {
        model.try_emplace(folder, std::nullopt);
    }
    model[*at] = bytes;
    return true;
}

std::string readWhole(const std::string& path) {
    const file_system::OpenFile open = file_system::openRegularFile(path);
    if (open.failure != file_system::Failure::None) {
        fail("cannot open " + printable(path) + ", which the model holds as a file");
    }
    std::string bytes;
    char buffer[97];
    while (const std::size_t got = file_system::readFrom(open.handle, buffer, sizeof buffer)) {
        bytes.append(buffer, got);
    }
    file_system::closeFile(open.handle);
    if (bytes.size() != open.size) {
        fail(printable(path) + ": " + std::to_string(bytes.size()) + " bytes read of " + std::to_string(open.size));
    }
    return bytes;
}

// Every entry of the model is there, as it is, and nothing else.
void compareWithModel(const Model& model, bool game_played) {
    for (const auto& [path, bytes] : model) {
        const std::string asked = "./" + path;
        const file_system::Entry entry = file_system::lookAt(asked);
        if (entry.kind != (bytes ? file_system::EntryKind::File : file_system::EntryKind::Folder)) {
            fail(printable(path) + " is not a " + (bytes ? "file" : "folder"));
        }
        if (bytes) {
            if (readWhole(asked) != *bytes) {
                fail(printable(path) + " does not hold what was put there");
            }
            if (file_system::folderNames(asked)) {
                fail("a file listed as a folder: " + printable(path));
            }
            continue;
        }
        std::vector<std::string> wanted;
        const std::string prefix = path.empty() ? "" : path + "/";
        for (const auto& [other, ignored] : model) {
            if (other.size() > prefix.size() && other.compare(0, prefix.size(), prefix) == 0 &&
                other.find('/', prefix.size()) == std::string::npos) {
                wanted.push_back(other.substr(prefix.size()));
            }
        }
        auto names = file_system::folderNames(path.empty() ? "." : asked);
        if (!names) {
            fail("the folder " + printable(path) + " cannot be listed");
        }
        std::sort(names->begin(), names->end());
        if (!game_played && *names != wanted) {
            fail("the folder " + printable(path) + " lists " + std::to_string(names->size()) + " names, not " +
                 std::to_string(wanted.size()));
        }
        // A game may add empty files, nothing else.
        for (const std::string& name : *names) {
            if (!model.count(prefix + name) &&
                (file_system::lookAt("./" + prefix + name).kind != file_system::EntryKind::File ||
                 !readWhole("./" + prefix + name).empty())) {
                fail("the game left " + printable(prefix + name) + ", not an empty file");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendrafel;
    memory_folder::clear();
    Model model{{"", std::nullopt}};
    std::string_view rest = fuzz::bytesOf(data, size);
    const auto take = [&]() {
        const std::size_t length =
            rest.empty() ? 0 : std::min<std::size_t>(static_cast<std::uint8_t>(rest[0]), rest.size() - 1);
        const std::string part(rest.substr(rest.empty() ? 0 : 1, length));
        rest.remove_prefix(std::min(rest.size(), length + 1));
        return part;
    };
    while (!rest.empty()) {
        const auto step = static_cast<std::uint8_t>(rest[0]) % 4;
        rest.remove_prefix(1);
        const std::string path = take();
        if (step <= 1) {
            const std::string bytes = take();
            const bool put = memory_folder::putFile(path, bytes);
            if (put != putInModel(model, path, bytes)) {
                fail("putFile(\"" + printable(path) + "\") says " + (put ? "yes" : "no") + ", the model the other");
            }
        } else if (step == 2) {
            // The game making a missing file.
            const auto at = normalised(path);
            const file_system::Creation made = file_system::createEmptyFile(path);
            const bool parent_is_folder = at && !at->empty() && [&] {
                const std::size_t slash = at->rfind('/');
                const auto parent = model.find(slash == std::string::npos ? "" : at->substr(0, slash));
                return parent != model.end() && !parent->second;
            }();
            const bool wanted = at && !at->empty() && model.count(*at) == 0 && parent_is_folder;
            if ((made == file_system::Creation::Made) != wanted) {
                fail("createEmptyFile(\"" + printable(path) + "\") made a file against the model, or none for it");
            }
            if (wanted) {
                model[*at] = std::string();
            }
        } else {
            // Any lookup the game makes must be answered without harm.
            const FileLookup found = lookUpFile(path, ".");
            if (found.outcome == FileLookup::Outcome::Found &&
                file_system::lookAt(found.path).kind == file_system::EntryKind::None) {
                fail("lookUpFile(\"" + printable(path) + "\") finds " + printable(found.path) + ", which is not there");
            }
        }
    }
    compareWithModel(model, false);

    // A short game in the folder: the intermission's key, a few frames, then
    // Escape now and then (at an intermission it starts the level, in a
    // pause it ends the pause).
    HeadlessHost host;
    host.pressAtRead(2, characterKey('\r'));
    for (std::uint64_t read = 60; read < 60 * (kMostLevels + 10); read += 30) {
        host.pressAtRead(read, kEscapeKey);
    }
    useHost(host);
    try {
        runGame();
        fail("the game returned without ending");
    } catch (const ProgramEnd&) {
    } catch (const HeadlessStall& stall) {
        fail(std::string("the game stalled: ") + stall.what());
    }
    closeAllFiles();
    compareWithModel(model, true);
    return 0;
}
