/*
 * Takes players' records, ratings and reports for a set over HTTP and has each submitted demo
 * replayed before it counts. A request reaches handle, which spends from a rate bucket for posts
 * and passes on to one method per route. submitRecord stores a row as 'replaying' and wakes the
 * worker thread, which claims it as 'running', replays it in a sandboxed child process and writes
 * back 'listed' or 'refused'. That child's side is replayFolderMain, whose JSON report outcomeOf
 * reads. Request methods use database_ and the worker its own connection, so the two threads meet
 * only in the tables, the mutex, the wake flag and stop_.
 */
#include "server/gallery/moderation.hpp"

#include <cmath>
#include <cstdio>

#include "server/gallery/content.hpp"
#include "server/gallery/gallery.hpp"
#include "server/gallery/json_answers.hpp"
#include "server/gallery/multipart.hpp"
#include "server/gallery/text_fields.hpp"
#include "server/random_bytes.hpp"
#include "storage/demo_file.hpp"
#include "tools/maker/replay.hpp"

namespace quendrafel::server::gallery {
namespace {

using nlohmann::json;
using namespace answers;

constexpr std::size_t kLongestPlayerName = 40;
constexpr std::size_t kLongestReportReason = 300;
// Applies to each of the two lists in listRecords, so one answer carries at most 20 records.
constexpr std::size_t kMostRecordsListed = 10;
// Counted separately for each map of buckets that take is given, not over all of them together.
constexpr std::size_t kMostClientsRemembered = 10'000;
// As the checker's jobs: a replay claimed this long ago by a server that is
// gone is taken again, and after this many tries it could not be replayed.
constexpr std::int64_t kStaleReplay_ms = 5 * 60 * 1000;
constexpr int kMostAttempts = 3;

using Fields = std::map<std::string, std::string>;

// A missing field reads as an empty one, so callers that must tell the two apart have to look in
// the map themselves, as submitRecord does for demo.
std::string field(const Fields& fields, const char* name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

// The set as players may add to it: its newest version listed, neither
// withdrawn nor hidden. Its newest version's id, or nothing.
std::optional<std::int64_t> openVersion(Database& database, std::int64_t set) {
    // Only the highest version number is looked at. If version 1 is listed and version 2 is not,
    // the set yields nothing and does not fall back to version 1.
    const auto rows = database.query(std::string("SELECT v.id FROM sets s JOIN versions v ON v.set_id = s.id AND "
                                                 "v.number = (SELECT MAX(number) FROM versions WHERE set_id = s.id) "
                                                 "WHERE s.id = $1 AND v.status = 'listed' AND s.withdrawn_at IS NULL "
                                                 "AND ") +
                                         kNotHidden,
                                     {set});
    return rows.empty() ? std::nullopt : std::optional(number(rows[0][0]));
}

// Reads columns by position, so it works only on rows selected with kRecordColumns. For record 12
// of set 7 the demo path is /api/sets/7/records/12.qdm, which handle routes to recordDemo.
json recordJson(const Row& row) {
    // id, player, frames, points, points1, points2, created_at, version number, set id
    return {{"id", number(row[0])},
            {"player", *row[1]},
            {"frames", number(row[2])},
            {"points", number(row[3])},
            {"points1", number(row[4])},
            {"points2", number(row[5])},
            {"created_ms", number(row[6])},
            {"version", number(row[7])},
            {"demo", "/api/sets/" + *row[8] + "/records/" + *row[0] + ".qdm"}};
}

// The order of these columns is what recordJson indexes by: change both together. The text ends in
// a space so that callers can append their WHERE directly.
const char* const kRecordColumns =
    "SELECT r.id, r.player, r.frames, r.points, r.points1, r.points2, r.created_at, v.number, r.set_id "
    "FROM records r JOIN versions v ON v.id = r.version_id ";

// What a replay's report makes of a record: its status, reason and detail.
struct Outcome {
    // Refused until proven otherwise: the branches of outcomeOf that turn a record down need to
    // set only the reason, and the numbers stay 0.
    std::string status = "refused";
    std::string reason;
    std::string detail;
    std::int64_t frames = 0;
    std::int64_t points1 = 0;
    std::int64_t points2 = 0;
};

// Turns the result of a sandboxed run into what the records table stores. The tests go from the
// run itself, to the report's shape, to the demo, to the game's end, and the first that fails
// gives the reason. Only a replay that went as recorded and ended in "victory" is listed.
Outcome outcomeOf(const CheckerRun& run) {
    Outcome outcome;
    if (!run.failure.empty()) {
        outcome.reason = "could not be replayed: " + run.failure;
        return outcome;
    }
    // With exceptions off, missing or broken JSON parses to a discarded value, which is not an
    // object and so falls into the refusal below.
    const json report = json::parse(run.json.value_or(""), nullptr, false);
    if (!report.is_object()) {
        outcome.reason = "could not be replayed: the replay's report cannot be read";
        return outcome;
    }
    // A report with "error" or "refusal" has no "as_recorded", so these two are tested first.
    // Otherwise an unreadable demo would be told as "diverged".
    if (report.contains("error")) {
        outcome.reason = "the demo cannot be read: " + report.value("error", "");
    } else if (report.contains("refusal")) {
        outcome.reason = "the demo was not recorded on this set's files";
        outcome.detail = report.value("refusal", "");
    } else if (!report.value("as_recorded", false)) {
        outcome.reason = "diverged";
        outcome.detail = report.value("verdict", "");
    } else if (report.value("end", "") != "victory") {
        outcome.reason = "the game did not end in victory";
        outcome.detail = "it ended: " + report.value("end", "");
    } else {
        outcome.status = "listed";
        outcome.frames = report.value("frames", std::int64_t{0});
        outcome.points1 = report.value("points1", std::int64_t{0});
        outcome.points2 = report.value("points2", std::int64_t{0});
    }
    return outcome;
}

}  // namespace

// Writes through the caller's connection, so inside a transaction the entry is kept or rolled back
// with the change it describes. An empty actor is stored as "unknown", and a missing set as NULL.
void audit(Database& database, std::string_view actor, std::string_view action, std::optional<std::int64_t> set,
           std::string_view detail) {
    database.query("INSERT INTO audit_log (at_ms, actor, action, set_id, detail) VALUES ($1, $2, $3, $4, $5)",
                   {nowMs(), std::string(actor.empty() ? "unknown" : actor), std::string(action),
                    set ? Value(*set) : Value(nullptr), std::string(detail)});
}

// Hands a map of one entry to the overload below, so a single set and a whole list get their
// fields from the same query.
void addModerationFields(Database& database, std::int64_t set, json& out) {
    addModerationFields(database, {{set, &out}});
}

// Fills in the ratings, average, record count and review state of many sets with one query instead
// of one per set. The pointers must stay valid for the whole call, since the rows are written
// through them.
void addModerationFields(Database& database, const std::map<std::int64_t, json*>& sets) {
    // Without ids the query would end in an empty IN list, which PostgreSQL rejects as a syntax
    // error.
    if (sets.empty()) {
        return;
    }
    std::vector<Value> ids;
    for (const auto& [id, out] : sets) {
        // One id for each placeholder of parameterList. The zeros and null set here remain for an
        // id that the query returns no row for.
        ids.emplace_back(id);
        (*out)["ratings"] = 0;
        (*out)["rating"] = nullptr;
        (*out)["records"] = 0;
    }
    for (const Row& row :
         database.query("SELECT s.id, (SELECT COUNT(*) FROM ratings WHERE set_id = s.id), "
                        "(SELECT AVG(stars) FROM ratings WHERE set_id = s.id), "
                        "(SELECT COUNT(*) FROM records WHERE set_id = s.id AND status = 'listed'), s.review "
                        "FROM sets s WHERE s.id IN (" +
                            parameterList(ids.size()) + ")",
                        ids)) {
        // The lookup cannot miss, because the query is limited to the ids that are keys of this
        // map.
        json& out = *sets.at(number(row[0]));
        out["ratings"] = number(row[1]);
        // To a tenth of a star: both databases' averages then read alike.
        out["rating"] = row[2] ? json(std::round(std::stod(*row[2]) * 10) / 10) : json(nullptr);
        // Counts listed records only; those waiting or refused do not show in the number.
        out["records"] = number(row[3]);
        if (row[4]) {
            out["review"] = *row[4];
            // Overwrites whatever status the caller had put in, so a hidden set reads as hidden
            // even if its version is listed.
            if (*row[4] == "hidden") {
                out["status"] = "hidden";
            }
        }
    }
}

// Runs in the child process: reads a demo from standard input, replays it on the set's files in
// the folder and prints one JSON object. The keys written here are the ones outcomeOf reads. A bad
// demo is an answer, not a failure, so the exit code is 1 only when the output cannot be flushed.
int replayFolderMain(const std::filesystem::path& folder) {
    // The server hands over no more than one request's body.
    std::string text;
    char buffer[16384];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
        text.append(buffer, got);
        // Tested after the append, so the text may pass the limit by up to one buffer before
        // reading stops.
        if (text.size() > kLargestApiBody) {
            break;
        }
    }
    json report;
    const DemoParse parsed = parseDemo(text);
    if (!parsed.demo) {
        report["error"] =
            (parsed.line > 0 ? "line " + std::to_string(parsed.line) + ": " : std::string()) + parsed.error;
    } else {
        const maker::ReplayResult result = maker::replayDemo(*parsed.demo, folder, false);
        if (!result.refusal.empty()) {
            report["refusal"] = result.refusal;
        } else {
            report["as_recorded"] = result.asRecorded;
            report["verdict"] = result.verdict;
            report["end"] = endName(result.end);
            report["frames"] = result.frames;
            report["reads"] = result.end.reads;
            report["levels"] = result.levels.size();
            // The points are those held by the last level of the result, not a sum over the levels
            // made here. A replay without levels has no last element to read, hence the 0.
            report["points1"] = result.levels.empty() ? 0 : result.levels.back().points1;
            report["points2"] = result.levels.empty() ? 0 : result.levels.back().points2;
        }
    }
    // Invalid UTF-8, which could come from the demo's own text in an error message, is replaced;
    // the default handler would throw instead.
    const std::string out = report.dump(-1, ' ', false, json::error_handler_t::replace);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Output is buffered, so a failed write may only show at the flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The worker gets a connection of its own, since database_ is used by the request methods. The
// settings argument has been moved from by then, so the path is read from settings_, which
// therefore has to be declared before workerDatabase_. The thread starts in the body, once the
// members it uses are built.
Moderation::Moderation(Database& database, Settings settings)
    : database_(database), settings_(std::move(settings)), workerDatabase_(openDatabase(settings_.database)) {
    worker_ = std::thread([this] { work(); });
}

// Ends the worker before the members it uses are destroyed. A replay under way is handed stop_ as
// well, and join waits until it has returned.
Moderation::~Moderation() {
    {
        // Set under the mutex, so the change cannot fall between the worker's test of stop_ and
        // its going to sleep, where the notification would be missed.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

// Spends one token from the bucket of this client or key, and returns false when there is none.
// The limits count only when the bucket is made; later calls find the existing one and leave its
// limits as they were.
bool Moderation::take(std::map<std::string, RateBound>& bounds, const RateBound::Limits& limits,
                      const std::string& who) {
    const std::int64_t now = nowMs();
    // Forgotten now and then: a bucket that was full again is no loss.
    if (bounds.size() > kMostClientsRemembered) {
        // Drops every bucket, including those partly spent, so each client starts again with a new
        // one.
        bounds.clear();
    }
    return bounds.try_emplace(who, limits, now).first->second.take(1, now);
}

bool Moderation::takeKeyUpload(const std::string& key) {
    // The map is keyed by the hash, so the maker's key itself is not kept in memory here.
    return take(keyBounds_, settings_.rates.keyUploads, sha256Hex(key));
}

// Nothing means that the path is not one of these routes and the caller should try its own. Once
// the set id and the first word after it match, the request is answered here, if only with 404 or
// 405.
std::optional<ApiAnswer> Moderation::handle(const ApiRequest& request, const std::string& path) {
    // /api/sets/ID/records, .../records/RID, .../records/RID.qdm, .../ratings, .../reports
    const std::string_view prefix = "/api/sets/";
    if (path.rfind(prefix, 0) != 0) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(path).substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto set = idOf(rest.substr(0, slash));
    const std::string_view route = rest.substr(slash + 1);
    // The first segment of the route: "records/12.qdm" gives "records", and a route without a
    // slash is its own tail.
    const std::string_view tail = route.substr(0, route.find('/'));
    if (!set || (tail != "records" && tail != "ratings" && tail != "reports")) {
        return std::nullopt;
    }
    const bool post = request.method == "POST";
    if (!post && request.method != "GET") {
        return refusal(405, "only GET and POST");
    }
    if (route == "records") {
        if (!post) {
            return listRecords(*set);
        }
        // The token is spent before the form is looked at, so malformed posts count against the
        // client too.
        if (!take(recordBounds_, settings_.rates.records, request.client)) {
            return refusal(429, "too many records from here: try again in a minute");
        }
        return submitRecord(*set, request);
    }
    if (route == "ratings" && post) {
        if (!take(ratingBounds_, settings_.rates.ratings, request.client)) {
            return refusal(429, "too many ratings from here: try again in a minute");
        }
        return rate(*set, request);
    }
    if (route == "reports" && post) {
        if (!take(reportBounds_, settings_.rates.reports, request.client)) {
            return refusal(429, "too many reports from here: try again later");
        }
        return report(*set, request);
    }
    // "records/" is 8 characters long, so something must follow it. "records/12.qdm" leaves
    // "12.qdm", which loses its suffix and becomes the demo of record 12, while "records/12" shows
    // the record. Anything idOf does not take as a number falls through to the 404.
    if (tail == "records" && !post && route.size() > 8) {
        std::string_view record = route.substr(8);
        const bool demo = record.size() > 4 && record.substr(record.size() - 4) == ".qdm";
        if (demo) {
            record.remove_suffix(4);
        }
        if (const auto id = idOf(record)) {
            return demo ? recordDemo(*set, *id) : showRecord(*set, *id);
        }
    }
    return refusal(404, "no such route");
}

// Checks the form and the demo's syntax, stores the record as 'replaying' and answers 202 without
// waiting for the replay. The client learns the outcome by asking showRecord with the id.
ApiAnswer Moderation::submitRecord(std::int64_t set, const ApiRequest& request) {
    const auto fields = formFields(request.contentType, request.body);
    if (!fields || !fields->count("demo")) {
        return refusal(400, "a record is a multipart/form-data form with the fields demo and player");
    }
    const CleanText player = cleanField(field(*fields, "player"), "the player's name", kLongestPlayerName);
    if (!player.reason.empty()) {
        return refusal(400, player.reason);
    }
    const std::string demo = field(*fields, "demo");
    // Garbage is told at once; whether the demo plays as recorded, the replay tells.
    const DemoParse parsed = parseDemo(demo);
    if (!parsed.demo) {
        return refusal(422, "the demo cannot be read: " +
                                (parsed.line > 0 ? "line " + std::to_string(parsed.line) + ": " : std::string()) +
                                parsed.error);
    }
    // The record is tied to the version that is newest now; the worker replays it on that
    // version's files even if the maker publishes another in the meantime.
    const auto version = openVersion(database_, set);
    if (!version) {
        return refusal(404, "no such set is listed");
    }
    // The demo as written again: comments and line ends make no new record.
    const std::string demo_hash = sha256Hex(writeDemo(*parsed.demo));
    // Duplicates are sought within one version, so the same demo may be submitted again for a
    // later version of the set.
    const auto existing =
        database_.query("SELECT id FROM records WHERE version_id = $1 AND demo_hash = $2", {*version, demo_hash});
    if (!existing.empty()) {
        return answer(409, {{"reason", "this demo is already a record of the set"}, {"id", number(existing[0][0])}});
    }
    // The token leaves the server only in this answer, as the table keeps just its hash. rate asks
    // for it as proof that the rating comes from whoever submitted the record.
    const std::string token = randomHex(32);
    std::int64_t id = 0;
    try {
        // The demo is stored as it was sent, not as rewritten for the hash, so recordDemo gives
        // back the player's own text.
        id = number(database_.query(
            "INSERT INTO records (set_id, version_id, player, demo, demo_hash, token_hash, status, created_at) "
            "VALUES ($1, $2, $3, $4, $5, $6, 'replaying', $7) RETURNING id",
            {set, *version, player.text, Blob{demo}, demo_hash, sha256Hex(token), nowMs()})[0][0]);
    } catch (const DatabaseError&) {
        // The same demo at the same moment from another request.
        const auto again =
            database_.query("SELECT id FROM records WHERE version_id = $1 AND demo_hash = $2", {*version, demo_hash});
        // No such row means that the insert failed for some other reason, and that error is passed
        // on.
        if (again.empty()) {
            throw;
        }
        return answer(409, {{"reason", "this demo is already a record of the set"}, {"id", number(again[0][0])}});
    }
    {
        // The flag is raised under the worker's mutex, so it is seen either by the test before
        // sleeping or by the wake-up that follows. If the worker is busy, the flag stays up and
        // its next wait returns at once.
        const std::lock_guard lock(mutex_);
        recordWaiting_ = true;
    }
    wake_.notify_all();
    return answer(202, {{"id", id}, {"status", "replaying"}, {"record_token", token}});
}

// Gives the listed records in two orders, each cut to the same length. It asks only that the set
// exists, and a set without listed records gets two empty arrays.
ApiAnswer Moderation::listRecords(std::int64_t set) {
    if (database_.query("SELECT id FROM sets WHERE id = $1", {set}).empty()) {
        return refusal(404, "no such set");
    }
    const std::string where = "WHERE r.set_id = $1 AND r.status = 'listed' ";
    const std::string limit = " LIMIT " + std::to_string(kMostRecordsListed);
    json fastest = json::array();
    for (const auto& row : database_.query(kRecordColumns + where + "ORDER BY r.frames, r.id" + limit, {set})) {
        fastest.push_back(recordJson(row));
    }
    json most_points = json::array();
    // Equal points are ordered by fewer frames, then by the lower id, which keeps the order the
    // same from one request to the next.
    for (const auto& row :
         database_.query(kRecordColumns + where + "ORDER BY r.points DESC, r.frames, r.id" + limit, {set})) {
        most_points.push_back(recordJson(row));
    }
    return answer(200, {{"fastest", fastest}, {"most_points", most_points}});
}

ApiAnswer Moderation::showRecord(std::int64_t set, std::int64_t record) {
    const auto found = database_.query(
        "SELECT r.status, r.reason, r.detail FROM records r WHERE r.id = $1 AND r.set_id = $2", {record, set});
    if (found.empty()) {
        return refusal(404, "no such record");
    }
    // 'running' is the worker's own state; outside, a record is "replaying" until it is listed or
    // refused.
    const std::string status = *found[0][0] == "running" ? "replaying" : *found[0][0];
    json body = {{"id", record}, {"set", set}, {"status", status}};
    if (status == "listed") {
        const auto listed = database_.query(std::string(kRecordColumns) + "WHERE r.id = $1", {record});
        // Merges the player, frames, points and demo path into the body; the id it brings is the
        // same one.
        body.update(recordJson(listed.at(0)));
    } else if (status == "refused") {
        body["reason"] = *found[0][1];
        if (!found[0][2]->empty()) {
            body["detail"] = *found[0][2];
        }
    }
    return answer(200, body);
}

// Only listed records give out their demo; one that is waiting or refused gets the same 404 as one
// that does not exist.
ApiAnswer Moderation::recordDemo(std::int64_t set, std::int64_t record) {
    const auto rows =
        database_.query("SELECT demo FROM records WHERE id = $1 AND set_id = $2 AND status = 'listed'", {record, set});
    if (rows.empty()) {
        return refusal(404, "no such record");
    }
    return {200, "text/plain; charset=utf-8", *rows[0][0]};
}

// A rating must be backed by a listed record of the set and that record's token. The set's newest
// version has to be listed, but the record may belong to an older one, since the query compares
// only the set.
ApiAnswer Moderation::rate(std::int64_t set, const ApiRequest& request) {
    const auto fields = formFields(request.contentType, request.body);
    if (!fields) {
        return refusal(400, "a rating is a multipart/form-data form with the fields stars, record and record_token");
    }
    const std::string stars_text = field(*fields, "stars");
    const auto stars = idOf(stars_text);
    if (!stars || *stars < 1 || *stars > 5) {
        return refusal(400, "stars is a whole number from 1 to 5");
    }
    const auto record = idOf(field(*fields, "record"));
    if (!record) {
        return refusal(400, "a rating takes the record of a finished game of the set and its record_token");
    }
    if (!openVersion(database_, set)) {
        return refusal(404, "no such set is listed");
    }
    const auto rows = database_.query("SELECT status FROM records WHERE id = $1 AND set_id = $2 AND token_hash = $3",
                                      {*record, set, sha256Hex(field(*fields, "record_token"))});
    if (rows.empty()) {
        return refusal(403, "no such record of the set with this token");
    }
    // The token matched, so the caller may be told the state: a refused record stays unable to
    // rate, while a waiting one may succeed later.
    if (*rows[0][0] != "listed") {
        return refusal(409, *rows[0][0] == "refused" ? "the record was refused: it cannot rate the set"
                                                     : "the record is still being replayed: try again in a moment");
    }
    // One rating a record: a second one changes it.
    database_.query(
        "INSERT INTO ratings (set_id, stars, record_id, created_at) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (record_id) DO UPDATE SET stars = excluded.stars, created_at = excluded.created_at",
        {set, *stars, *record, nowMs()});
    // A scratch body: addModerationFields may also add review and status, and only the new average
    // and count are copied to the answer.
    json body = {{"id", set}, {"stars", *stars}};
    addModerationFields(database_, set, body);
    return answer(200, {{"id", set}, {"stars", *stars}, {"rating", body["rating"]}, {"ratings", body["ratings"]}});
}

// Needs only that the set exists, so unlike a rating it is taken for a set that is not listed.
ApiAnswer Moderation::report(std::int64_t set, const ApiRequest& request) {
    const auto fields = formFields(request.contentType, request.body);
    if (!fields) {
        return refusal(400, "a report is a multipart/form-data form with the field reason");
    }
    const CleanText reason = cleanField(field(*fields, "reason"), "the reason", kLongestReportReason);
    if (!reason.reason.empty()) {
        return refusal(400, reason.reason);
    }
    // The report, the set's review mark and the audit entry are kept together or not at all. The
    // existence test is inside the same transaction, and its false becomes the 404.
    const bool known = inTransaction(database_, [&] {
        if (database_.query("SELECT id FROM sets WHERE id = $1", {set}).empty()) {
            return false;
        }
        database_.query("INSERT INTO reports (set_id, reason, client, created_at) VALUES ($1, $2, $3, $4)",
                        {set, reason.text, request.client, nowMs()});
        // Marks only a set that has no review state yet, so a further report does not overwrite a
        // state such as 'hidden'.
        database_.query("UPDATE sets SET review = 'reported' WHERE id = $1 AND review IS NULL", {set});
        audit(database_, request.client, "report", set, reason.text);
        return true;
    });
    if (!known) {
        return refusal(404, "no such set");
    }
    return answer(202, {{"id", set}, {"review", "reported"}});
}

// The worker thread's loop. After a record it looks for the next without sleeping, so a queue is
// drained in one go; it waits only when nothing was found or an error was caught.
void Moderation::work() {
    while (!stop_) {
        bool worked = false;
        try {
            worked = replayNext();
        } catch (const std::exception& error) {
            // An exception leaving a thread's function would end the whole server. Caught here, it
            // leaves worked false, so a lasting database error is not retried without a pause.
            std::fprintf(stderr, "quendrafel-server: the gallery's replays: %s\n", error.what());
        }
        if (!worked) {
            // Another server's record is seen within the half second.
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_ || recordWaiting_; });
            // Lowered under the lock and before the next look at the table, so a record stored
            // after this raises it again.
            recordWaiting_ = false;
        }
    }
}

// Takes the waiting record with the lowest id, replays it and stores the outcome. False means that
// there was nothing to take. If something throws after the claim, the row stays 'running' and can
// be claimed again once it is stale.
bool Moderation::replayNext() {
    Database& db = *workerDatabase_;
    const std::int64_t now = nowMs();
    // Claimed in one statement, so that two servers never take one record.
    const auto claimed = inTransaction(db, [&] {
        // The attempt is counted with the claim, before the replay starts, so a replay that brings
        // the server down is counted too. The transaction covers only the claim and is not held
        // open while the game is replayed.
        return db.query(
            "UPDATE records SET status = 'running', claimed_at = $1, attempts = attempts + 1 WHERE id = "
            "(SELECT id FROM records WHERE status = 'replaying' OR (status = 'running' AND claimed_at < $2) "
            "ORDER BY id LIMIT 1) RETURNING id, version_id, demo, attempts",
            {now, now - kStaleReplay_ms});
    });
    if (claimed.empty()) {
        return false;
    }
    const std::int64_t record = number(claimed[0][0]);
    CheckerRun run;
    // The count returned already includes this claim: attempts 1, 2 and 3 are run, and a fourth
    // claim refuses the record without replaying it.
    if (number(claimed[0][3]) > kMostAttempts) {
        run.failure = "the replay never finished";
    } else {
        run = runInSandbox(settings_.program, "replay-folder", versionFiles(db, number(claimed[0][1])), *claimed[0][2],
                           settings_.limits, stop_);
    }
    // A replay that delivered its report before the stop is still stored below; only one without a
    // report is put back.
    if (stop_ && !run.json) {
        // Left for the next server to take: this one is going.
        db.query("UPDATE records SET status = 'replaying' WHERE id = $1", {record});
        return true;
    }
    const Outcome outcome = outcomeOf(run);
    // The sum of both players' points is stored in its own column, which listRecords sorts by. A
    // refused record gets zeros here, and its reason and detail are what showRecord tells.
    db.query(
        "UPDATE records SET status = $1, reason = $2, detail = $3, frames = $4, points = $5, points1 = $6, "
        "points2 = $7 WHERE id = $8",
        {outcome.status, outcome.reason, outcome.detail, outcome.frames, outcome.points1 + outcome.points2,
         outcome.points1, outcome.points2, record});
    return true;
}

}  // namespace quendrafel::server::gallery
