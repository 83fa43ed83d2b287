// What players add to a set and how the gallery keeps it decent: records
// (a demo replayed in the sandbox, listed only when it replays as recorded
// and wins), ratings by players holding such a record, reports that take a
// set out of the listing until it is reviewed, and the audit log of it all.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "server/api_hook.hpp"
#include "server/gallery/checker.hpp"
#include "server/gallery/database.hpp"
#include "server/rate_bound.hpp"

namespace quendrafel::server::gallery {

// What one client (or, for uploads, one maker's key) may do.
struct ModerationLimits {
    RateBound::Limits keyUploads{20.0 / 3600, 20};  // new versions and sets by one maker's key
    RateBound::Limits records{10.0 / 60, 10};
    RateBound::Limits ratings{20.0 / 60, 20};
    RateBound::Limits reports{5.0 / 3600, 5};
};

// The listing's condition on a set `s`: neither reported nor hidden.
inline constexpr const char* kNotUnderReview = "s.review IS NULL";
// Whether a set `s` is handed out at all: a reported set still is.
inline constexpr const char* kNotHidden = "COALESCE(s.review, '') <> 'hidden'";

// One line of the audit log; `actor` is the client's address or "admin".
void audit(Database& database, std::string_view actor, std::string_view action, std::optional<std::int64_t> set,
           std::string_view detail = "");

// The set's rating, its records and its review, added to its JSON.
void addModerationFields(Database& database, std::int64_t set, nlohmann::json& out);
// The same for several sets (by id) in one query, as a listing shows them.
void addModerationFields(Database& database, const std::map<std::int64_t, nlohmann::json*>& sets);

// The child's whole program: `quendrafel-server replay-folder FOLDER`, the
// demo on its standard input, what the replay showed as JSON on its output.
int replayFolderMain(const std::filesystem::path& folder);

class Moderation {
public:
    struct Settings {
        std::string database;
        std::filesystem::path program;  // whose `replay-folder` replays a demo
        CheckLimits limits;
        ModerationLimits rates;
    };
    // `database` is the server thread's; the replays have a connection of their own.
    Moderation(Database& database, Settings settings);
    ~Moderation();
    Moderation(const Moderation&) = delete;
    Moderation& operator=(const Moderation&) = delete;

    // A request for records, ratings or reports of a set; nothing for any other.
    std::optional<ApiAnswer> handle(const ApiRequest& request, const std::string& path);
    // One more upload by the maker holding `key`; false when that is too many.
    bool takeKeyUpload(const std::string& key);

private:
    ApiAnswer submitRecord(std::int64_t set, const ApiRequest& request);
    ApiAnswer listRecords(std::int64_t set);
    ApiAnswer showRecord(std::int64_t set, std::int64_t record);
    ApiAnswer recordDemo(std::int64_t set, std::int64_t record);
    ApiAnswer rate(std::int64_t set, const ApiRequest& request);
    ApiAnswer report(std::int64_t set, const ApiRequest& request);

    bool take(std::map<std::string, RateBound>& bounds, const RateBound::Limits& limits, const std::string& who);
    void work();
    bool replayNext();

    Database& database_;
    Settings settings_;
    std::unique_ptr<Database> workerDatabase_;
    std::map<std::string, RateBound> keyBounds_;
    std::map<std::string, RateBound> recordBounds_;
    std::map<std::string, RateBound> ratingBounds_;
    std::map<std::string, RateBound> reportBounds_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool recordWaiting_ = false;
    std::thread worker_;
};

}  // namespace quendrafel::server::gallery
