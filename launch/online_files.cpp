#include "launch/online_files.hpp"

#include <fstream>

#include "flow/rule_options.hpp"
#include "services/files.hpp"
#include "services/items.hpp"
#include "state/levels.hpp"
#include "state/sprites.hpp"
#include "storage/whole_file.hpp"
#include "version.hpp"

namespace quendrafel::launch {

namespace fs = std::filesystem;

namespace {

// Adds the file the game would open as `name`; false with `error` set when
// it cannot go to the guest.
bool addFile(const fs::path& folder, std::string_view name, OnlineFiles& found) {
    const FileLookup lookup = lookUpFile(name, folder.string());
    if (lookup.outcome != FileLookup::Outcome::Found) {
        return true;  // the game's own error, or a file it makes, on both machines
    }
    const fs::path path = lookup.path;
    // Compared as written: the page's folder in memory has no real paths to
    // resolve, and a name through another folder is refused either way.
    if ((path.parent_path() / "").lexically_normal() != (folder / "").lexically_normal()) {
        found.error = "online play sends only the folder's own files, and " + std::string(name) + " is elsewhere";
        return false;
    }
    const std::string file_name = path.filename().string();
    for (const net::StartFile& known : found.files) {
        if (known.name == file_name) {
            return true;
        }
    }
    const auto bytes = readRegularFile(path.string(), net::kLargestStartFile);
    if (!bytes) {
        found.error = "cannot send " + file_name + ": it is unreadable or larger than " +
                      std::to_string(net::kLargestStartFile) + " bytes";
        return false;
    }
    found.files.push_back(net::StartFile{file_name, *bytes});
    return true;
}

}  // namespace

OnlineFiles onlineFiles(const fs::path& folder) {
    OnlineFiles found;
    if (!addFile(folder, "LEV.INI", found)) {
        return found;
    }
    if (found.files.empty()) {
        found.error = "there is no level list LEV.INI to play online";
        return found;
    }
    const std::string list = found.files.front().bytes;
    BytesInMemory source(list);
    for (int names = 0; names < kMostLevels && !atEndOfItems(source); ++names) {
        const ItemRead item = readItemFrom(source, net::kLongestText);
        if (item.error != 0) {
            break;  // the game stops here too, on both machines
        }
        if (!item.cut && !addFile(folder, item.item, found)) {
            return found;
        }
    }
    for (const std::string_view sprite : kSpriteFiles) {
        if (!addFile(folder, sprite, found)) {
            return found;
        }
    }
    if (found.files.size() > net::kMostStartFiles) {
        found.error = "too many files to send";
    }
    return found;
}

net::Session::Setup onlineSetup(net::Role role, const std::string& code, bool one_key, const fs::path& folder,
                                std::string& error) {
    net::Session::Setup setup;
    setup.build = kVersion;
    setup.role = role;
    setup.code = code;
    clearRuleOptions();
    if (role == net::Role::Host) {
        // Two keyboards press at once far more often than two hands on one.
        if (!one_key) {
            useRuleOption("both-players");
        }
        OnlineFiles files = onlineFiles(folder);
        error = files.error;
        setup.start.files = std::move(files.files);
        setup.start.options = ruleOptionsInForce();
    } else {
        setup.acceptsOption = [](const std::string& name) { return useRuleOption(name); };
    }
    return setup;
}

net::Session::Setup resumedSetup(std::uint8_t seat, const std::string& code, const net::Token& token) {
    std::string no_error;
    net::Session::Setup setup = onlineSetup(net::Role::Join, code, false, {}, no_error);
    setup.role = seat == net::kHostSeat ? net::Role::Host : net::Role::Join;
    setup.token = token;
    return setup;
}

std::string writeOnlineFiles(const std::vector<net::StartFile>& files, const fs::path& folder) {
    for (const net::StartFile& file : files) {
        std::ofstream out(folder / file.name, std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        out.close();
        if (!out) {
            return "cannot write the host's file " + file.name + " into " + folder.string();
        }
    }
    return "";
}

}  // namespace quendrafel::launch
