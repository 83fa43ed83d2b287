// The gallery of levels: makers publish sets, a worker checks each with the
// maker's checker, players list and download them. The JSON API is its only
// face; the database is SQLite or PostgreSQL.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/api_hook.hpp"
#include "server/gallery/checker.hpp"
#include "server/gallery/database.hpp"
#include "server/gallery/moderation.hpp"
#include "server/gallery/upload_guard.hpp"
#include "server/rate_bound.hpp"

namespace quendrafel::server::gallery {

struct GallerySettings {
    std::string database;           // a file for SQLite, or a postgresql:// URL
    std::filesystem::path checker;  // the program whose `check-folder` checks a set
    CheckLimits limits;
    // Checks run at once, each by a worker of its own.
    int checkWorkers = 1;
    // Uploads, new versions and withdrawals from one address.
    RateBound::Limits uploadLimits{10.0 / 60, 10};
    ModerationLimits rates{};
};

// The files of one version, in byte order of their paths.
std::vector<KeptFile> versionFiles(Database& database, std::int64_t version);

class Gallery {
public:
    // Opens the database and migrates its schema; throws DatabaseError.
    explicit Gallery(const GallerySettings& settings);
    ~Gallery();
    Gallery(const Gallery&) = delete;
    Gallery& operator=(const Gallery&) = delete;

    // One request under /api/, on the server's thread.
    ApiAnswer handle(const ApiRequest& request);

private:
    // A new set, or with `set` a new version of it (by the same maker's key).
    ApiAnswer publish(const ApiRequest& request, std::optional<std::int64_t> set = std::nullopt);
    ApiAnswer withdraw(std::int64_t id, const ApiRequest& request);
    ApiAnswer showSet(std::int64_t id);
    ApiAnswer listSets(const std::string& query);
    ApiAnswer filesZip(std::int64_t id, std::optional<std::int64_t> version);
    ApiAnswer levelPicture(std::int64_t id, std::int64_t level);
    ApiAnswer tourDemo(std::int64_t id);
    ApiAnswer countPlay(std::int64_t id, const std::string& client);

    bool takeUpload(const std::string& client);
    void work(Database& database);
    bool checkNextJob(Database& database);

    GallerySettings settings_;
    std::unique_ptr<Database> database_;                      // the server thread's
    std::vector<std::unique_ptr<Database>> workerDatabases_;  // one each
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    int jobsWaiting_ = 0;  // uploads no worker has woken for yet
    std::vector<std::thread> workers_;
    std::map<std::string, RateBound> uploadBounds_;  // the server thread's
    std::map<std::string, RateBound> playBounds_;    // by address and set, the server thread's
    std::unique_ptr<Moderation> moderation_;
};

}  // namespace quendrafel::server::gallery
