// A set from the gallery of a game server, played from the player's own copy
// of it: the set's zip downloaded, read as the game reads its files, and
// written into the player's data folder as the campaign's copy is. A copy
// downloaded before plays when the server cannot be reached.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "hosts/http_fetch.hpp"
#include "launch/campaign.hpp"
#include "net/server_url.hpp"

namespace quendrafel::launch {

// The most bytes of a set's zip the game takes: the gallery takes no larger
// upload, and what it hands out is never larger than what it took.
inline constexpr std::size_t kMostSetZipBytes = 256 * 1024;

// One GET of `target` from `server`, keeping at most `most_body_bytes`.
using GalleryFetch =
    std::function<HttpFetched(const net::ServerUrl& server, const std::string& target, std::size_t most_body_bytes)>;

// Where the copy of set `id` lives, beside the campaign's copy
// `campaign_copy`: .../quendrafel/gallery/ID.
std::filesystem::path gallerySetFolder(const std::filesystem::path& campaign_copy, const std::string& id);

// The files of a set's zip, by name, as the game will find them in one
// folder; `error` says why the zip cannot be played, and then no file is given.
struct SetFiles {
    std::map<std::string, std::string> files;
    std::string error;
};
SetFiles setFilesOfZip(std::string_view zip);

// Downloads set `id` from the gallery at `address` through `fetch` and makes
// or renews the copy in `copy`, with the campaign copy's rules (a copy the
// player changed stays as it is). An address that cannot be reached plays
// the copy made before, if any, and says so; any other failure writes
// nothing and gives no folder.
CampaignCopy prepareGallerySet(const std::string& id, const std::string& address, const std::filesystem::path& copy,
                               const GalleryFetch& fetch, const CopyOptions& options = {});

}  // namespace quendrafel::launch
