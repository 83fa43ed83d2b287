/*
 * Turns a set's number and a server's address into a folder the game can play in.
 * prepareGallerySet parses the address, fetches the zip through the caller's function, has
 * setFilesOfZip unpack and check it in memory, and hands the files to preparePlayerCopy; nothing
 * here writes to the copy before that last step. A refused set therefore leaves an earlier copy as
 * it was, and that copy is played without a new download only when the server cannot be reached.
 */
#include "launch/gallery.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "services/files.hpp"
#include "storage/zip_reader.hpp"

namespace quendrafel::launch {

namespace fs = std::filesystem;

namespace {

// A name the copy can hold as it is: one file in the folder, no control
// bytes (the copy's record is a line a name), and not hidden, since the
// copy's own files are.
std::string nameProblem(const std::string& name) {
    // First, so that no name shown below can act on the terminal.
    if (std::any_of(name.begin(), name.end(), [](char c) {
            // A plain char may be signed, and then the bytes of a UTF-8 letter would be negative,
            // count as less than ' ' and get the name refused.
            const auto byte = static_cast<unsigned char>(c);
            return byte < ' ' || byte == 127;
        })) {
        return "a file's name holds control characters";
    }
    if (name.find('/') != std::string::npos) {
        return "\"" + name.substr(0, name.find('/')) + "/...\" is a folder, and a set's files lie in one folder here";
    }
    // This also keeps a set from bringing its own kCopyRecordName or kStagingMarkName, which both
    // begin with a dot.
    if (!name.empty() && name[0] == '.') {
        return "\"" + name + "\" is a hidden file, which no game folder of the gallery holds";
    }
    return "";
}

// Trailing slashes go so that none is doubled: for set 12, the paths "/play" and "/play/" both
// give "/play/api/sets/12/files.zip", and "/" gives "/api/sets/12/files.zip".
std::string targetOf(const net::ServerUrl& server, const std::string& id) {
    std::string path = server.path;
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path + "/api/sets/" + id + "/files.zip";
}

}  // namespace

// campaign_copy must not end in a slash, or parent_path would strip only that and the gallery
// would land inside the campaign's copy.
fs::path gallerySetFolder(const fs::path& campaign_copy, const std::string& id) {
    return campaign_copy.parent_path() / "gallery" / id;
}

SetFiles setFilesOfZip(std::string_view zip) {
    // The gallery's own bounds on an upload: no set it hands out goes past them.
    zip::ZipBounds bounds;
    bounds.mostFiles = 300;
    bounds.mostFileBytes = 64 * 1024;
    // The total is a bound of its own: 16 files of the full 64 KiB already reach this 1 MiB, long
    // before the count of 300 does.
    bounds.mostTotalBytes = std::size_t{1} << 20;
    SetFiles set;
    // Upper-case name to the name as the zip spells it, used for the clash check and again to find
    // LEV.INI in any case.
    std::map<std::string, std::string> by_upper_name;
    std::string problem;
    const zip::ZipRead read = zip::readZip(
        zip,
        [&](zip::ZipFile&& file) {
            // The first problem is the one reported; files after it are passed over.
            if (!problem.empty()) {
                return;
            }
            problem = nameProblem(file.path);
            // The game finds a file whatever the case of its name: two that
            // differ only in case would be one file to it.
            if (const auto [first, fresh] = by_upper_name.emplace(upperCaseName(file.path), file.path);
                problem.empty() && !fresh) {
                problem = "\"" + first->second + "\" and \"" + file.path +
                          "\" differ only in case, and the game cannot tell them apart";
            }
            set.files[file.path] = std::move(file.bytes);
        },
        bounds);
    // The reader's own error comes first, even over a bad name found before it. An entry the
    // reader left out refuses the whole set, so that no set is played with a part missing.
    if (!read.error.empty()) {
        problem = read.error;
    } else if (problem.empty() && !read.leftOut.empty()) {
        problem = read.leftOut.front();
    } else if (problem.empty() && by_upper_name.count("LEV.INI") == 0) {
        problem = "it holds no level list LEV.INI";
    }
    if (!problem.empty()) {
        return {{}, problem};
    }
    return set;
}

CampaignCopy prepareGallerySet(const std::string& id, const std::string& address, const fs::path& copy,
                               const GalleryFetch& fetch, const CopyOptions& options) {
    const auto server = net::parseWebUrl(address);
    if (!server) {
        return {
            {},
            "'" + address + "' is no game server's address (http://HOST[:PORT][/PATH], https://..., ws:// or wss://)"};
    }
    const std::string set = "set " + id + " of the gallery at " + address;
    std::error_code failure;
    // The record file, not the mere folder, shows that a copy was made. With the error code a
    // failed look counts as no copy instead of throwing.
    const bool downloaded_before = fs::is_regular_file(copy / kCopyRecordName, failure);
    const std::string kept_words =
        downloaded_before ? "; the copy downloaded before stays in " + copy.string() : std::string();
    const HttpFetched fetched = fetch(*server, targetOf(*server, id), kMostSetZipBytes);
    switch (fetched.outcome) {
        case HttpFetched::Outcome::kUnreachable:
            if (downloaded_before) {
                return {copy, "quendrafel: " + fetched.why + "; playing " + set + " as downloaded before, from " +
                                  copy.string()};
            }
            return {{}, fetched.why + ", and " + set + " was never downloaded here"};
        case HttpFetched::Outcome::kTooLarge:
            return {{},
                    set + " is refused: it is larger than the " + std::to_string(kMostSetZipBytes / 1024) +
                        " KiB a set can be" + kept_words};
        case HttpFetched::Outcome::kBroken:
            return {{}, set + " is refused: " + fetched.why + kept_words};
        case HttpFetched::Outcome::kAnswered:
            break;
    }
    // The status is checked before the body is unpacked, so that an error page is not reported as
    // a broken zip.
    if (fetched.status == 404) {
        return {{},
                "the gallery at " + address + " has no set " + id +
                    " to play: there is none of that number, or it is being checked, was refused or withdrawn" +
                    kept_words};
    }
    if (fetched.status != 200) {
        return {{},
                "the gallery at " + address + " answered set " + id + " with HTTP status " +
                    std::to_string(fetched.status) + kept_words};
    }
    const SetFiles files = setFilesOfZip(fetched.body);
    if (!files.error.empty()) {
        return {{}, set + " is refused: " + files.error + kept_words};
    }
    // Only the words change; the lock patience and the callbacks stay the caller's.
    CopyOptions copying = options;
    copying.what = "gallery set " + id;
    copying.source = "the gallery's set " + id;
    return preparePlayerCopy(files.files, copy, copying);
}

}  // namespace quendrafel::launch
