/*
 * Answers the gallery's API requests and has uploaded sets checked in the background.
 * Gallery::handle asks moderation first, bounds uploads and then picks the route. An upload is
 * stored as a version in the state 'checking' together with a row in jobs; worker threads, each on
 * a database connection of its own, claim such rows, run the checker and record whether the
 * version is listed or refused. The request side wakes the workers through jobsWaiting_ and wake_
 * under mutex_, and they also poll, so jobs stored by other servers are found too.
 */
#include "server/gallery/gallery.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "server/gallery/content.hpp"
#include "server/gallery/multipart.hpp"
#include "server/gallery/text_fields.hpp"
#include "server/random_bytes.hpp"
#include "tools/maker/check_printing.hpp"

namespace quendrafel::server::gallery {
namespace {

using nlohmann::json;

constexpr std::size_t kLongestTitle = 80;
constexpr std::size_t kLongestMakerName = 40;
constexpr std::size_t kLongestDescription = 1000;
// The page size of listSets, which asks the database for 51 rows to learn whether more follow.
constexpr std::size_t kMostListed = 50;
constexpr std::size_t kLongestSearch = 200;
// A job claimed this long ago by a server that is gone is taken again; after
// this many tries its set could not be checked.
constexpr std::int64_t kStaleJob_ms = 5 * 60 * 1000;
constexpr int kMostAttempts = 3;
constexpr std::size_t kMostClientsRemembered = 10'000;
// One play of a set counted per address in ten minutes: a player who starts
// again counts once, a script cannot run the number up.
const RateBound::Limits kPlayRepeat{1.0 / 600, 1};
// Above this many entries the whole map is emptied, which bounds its memory at the price of
// letting a recent play count once more.
constexpr std::size_t kMostPlaysRemembered = 100'000;
// The first is the default for a form without a licence. publish compares the text exactly and
// spells the three out again in its refusal, so a change here needs one there.
const std::array<const char*, 3> kLicences = {"CC BY 4.0", "CC BY-SA 4.0", "CC0 1.0"};

// Wall-clock time, because these values are stored and compared across restarts and between
// servers; a steady clock means nothing outside its own machine.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Text that is not valid UTF-8 gets replacement characters here; by default the JSON library would
// throw and the whole answer would be lost.
std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

ApiAnswer answer(unsigned status, const json& body) { return {status, "application/json", dumped(body) + "\n"}; }
ApiAnswer refusal(unsigned status, const std::string& reason) { return answer(status, {{"reason", reason}}); }

// NULL reads as 0. Callers for whom the two differ, as with lives or the tour's file, test the
// column itself first.
std::int64_t number(const std::optional<std::string>& column) { return column ? std::stoll(*column) : 0; }

// Takes digits alone, so signs and blanks are refused, and at most 15 of them: 999999999999999 is
// far inside 64 bits, so stoll cannot overflow. It also reads version numbers, level numbers and
// the listing's offset.
std::optional<std::int64_t> setId(std::string_view text) {
    if (text.empty() || text.size() > 15 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoll(std::string(text));
}

// %XX and "+" in a query's value.
std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // Needs two hex digits after the sign, else the "%" stays as it is: "a%2Bb+c" gives
            // "a+b c", while "50%" stays "50%".
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The first pair with this key wins. A missing key and an empty value both give "", which callers
// take as not asked for.
std::string queryValue(const std::string& query, const std::string& key) {
    std::size_t at = 0;
    while (at <= query.size()) {
        // The last pair has no "&" after it, so its end is the end of the query; `at` then moves
        // past the size and the loop stops.
        const std::size_t stop = std::min(query.find('&', at), query.size());
        const std::string_view pair = std::string_view(query).substr(at, stop - at);
        // Comparing with the "=" included keeps the key "q" from matching a pair like "query=x".
        if (pair.substr(0, key.size() + 1) == key + "=") {
            return unescaped(pair.substr(key.size() + 1));
        }
        at = stop + 1;
    }
    return "";
}

// A LIKE pattern matching `words` anywhere, their own % and _ taken as they are.
std::string containing(const std::string& words) {
    std::string pattern = "%";
    for (const char c : words) {
        // The backslash is the ESCAPE character named in listSets, so it needs escaping itself:
        // "50%_a" becomes "%50\%\_a%".
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        // Lower case, because the statements compare the pattern with LOWER(...) of the column.
        pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return pattern + "%";
}

// The key goes to the maker in the answer to the upload; the database gets only its SHA-256.
std::string newMakerKey() { return randomHex(32); }

// A set's mean stars, NULL while nobody has rated it.
const char* const kRating = "(SELECT AVG(stars) FROM ratings WHERE set_id = s.id)";

// Readers take these columns by position, such as row[6] for the version's id, row[8] for its
// status and row[10] for the withdrawal, so a new column belongs at the end. The join on the
// highest number gives one row for each set, that of its newest version, whatever its status. The
// closing blank lets callers append their WHERE.
const std::string kSetColumns =
    "SELECT s.id, s.title, m.name, s.licence, s.created_at, s.plays, v.id, v.number, v.status, v.reason, "
    "s.withdrawn_at, v.tour_file_id, v.puzzle, s.description "
    "FROM sets s JOIN makers m ON m.id = s.maker_id "
    "JOIN versions v ON v.set_id = s.id AND v.number = (SELECT MAX(number) FROM versions WHERE set_id = s.id) ";

// The sets of `rows` (of kSetColumns) as the API shows them, their levels
// read in one query for all.
json setsJson(Database& database, const std::vector<Row>& rows) {
    // Levels are gathered by version id, the key that both queries share.
    std::map<std::int64_t, json> levels_of;
    // Without rows the list would be "IN ()", which PostgreSQL rejects as a syntax error.
    if (!rows.empty()) {
        std::vector<Value> versions;
        for (const Row& row : rows) {
            versions.emplace_back(number(row[6]));
            // Starts each version with an empty array, so one without levels yet still shows
            // "levels" as [] and not as null.
            levels_of[number(row[6])] = json::array();
        }
        for (const auto& level : database.query(
                 "SELECT version_id, number, name, verdict, verdict_line, passes, lives, picture IS NOT NULL "
                 "FROM levels WHERE version_id IN (" +
                     parameterList(versions.size()) + ") ORDER BY version_id, number",
                 versions)) {
            json entry = {{"number", number(level[1])},
                          {"name", *level[2]},
                          {"verdict", *level[3]},
                          {"verdict_line", *level[4]},
                          {"passes", number(level[5]) != 0},
                          {"lives", level[6] ? json(number(level[6])) : json(nullptr)}};
            // PostgreSQL answers a truth as "t", SQLite as 1.
            entry["picture"] = *level[7] == "t" || *level[7] == "1";
            levels_of[number(level[0])].push_back(entry);
        }
    }
    json sets = json::array();
    for (const Row& row : rows) {
        json set = {{"id", number(row[0])},
                    {"title", *row[1]},
                    {"maker", *row[2]},
                    {"licence", *row[3]},
                    {"created_ms", number(row[4])},
                    {"plays", number(row[5])},
                    {"version", number(row[7])},
                    {"status", *row[8]},
                    {"puzzle", number(row[12]) != 0}};
        if (!row[13]->empty()) {
            set["description"] = *row[13];
        }
        if (!row[9]->empty()) {
            set["reason"] = *row[9];
        }
        // A withdrawal belongs to the set and not to the version, so it overrides whatever status
        // the newest version has.
        if (row[10]) {
            set["status"] = "withdrawn";
        }
        json& levels = levels_of[number(row[6])];
        for (auto& level : levels) {
            // Until here "picture" is only a flag saying whether the database holds one; it now
            // becomes the picture's address or disappears.
            if (level["picture"].get<bool>()) {
                level["picture"] =
                    "/api/sets/" + *row[0] + "/levels/" + std::to_string(level["number"].get<int>()) + ".png";
            } else {
                level.erase("picture");
            }
        }
        // all_of holds for an empty list, so a set still being checked would count as completable
        // without the first test.
        set["completable"] = !levels.empty() && std::all_of(levels.begin(), levels.end(), [](const json& level) {
            return level["passes"].get<bool>();
        });
        set["levels"] = std::move(levels);
        if (row[11]) {
            set["tour"] = "/api/sets/" + *row[0] + "/tour.qdm";
        }
        sets.push_back(std::move(set));
    }
    // The pointers are taken only once `sets` is complete, since a further push_back could move
    // its elements and leave them dangling.
    std::map<std::int64_t, json*> by_id;
    for (auto& set : sets) {
        by_id[set["id"].get<std::int64_t>()] = &set;
    }
    addModerationFields(database, by_id);
    return sets;
}

// The PNG the checker drew of a level, if it could.
Value pictureOf(const json& level) {
    // A missing picture, one that is not a string and one that does not decode all end as NULL;
    // the level is recorded all the same.
    if (level.contains("picture") && level["picture"].is_string()) {
        if (auto png = fromBase64(level["picture"].get<std::string>())) {
            return Blob{std::move(*png)};
        }
    }
    return nullptr;
}

}  // namespace

// Reads a version back as it was uploaded, for the checker and for downloads. The sort matters to
// storedZip, which writes files in the order it gets them.
std::vector<KeptFile> versionFiles(Database& database, std::int64_t version) {
    std::vector<KeptFile> files;
    for (auto& row : database.query("SELECT vf.path, f.bytes FROM version_files vf JOIN files f ON f.id = vf.file_id "
                                    "WHERE vf.version_id = $1",
                                    {version})) {
        files.push_back({std::move(*row[0]), std::move(*row[1])});
    }
    // Byte order, whatever the database's collation.
    std::sort(files.begin(), files.end(), [](const KeptFile& a, const KeptFile& b) { return a.path < b.path; });
    return files;
}

namespace {

// A file's bytes, kept once however many versions hold them; its id.
std::int64_t keptFile(Database& database, const std::string& bytes) {
    const std::string hash = sha256Hex(bytes);
    // On a conflict nothing is inserted and no row would come back from a RETURNING, so the id is
    // read by a second statement that works in both cases.
    database.query("INSERT INTO files (content_hash, bytes) VALUES ($1, $2) ON CONFLICT (content_hash) DO NOTHING",
                   {hash, Blob{bytes}});
    return number(database.query("SELECT id FROM files WHERE content_hash = $1", {hash})[0][0]);
}

// Gives the id of the set, not of the version. It looks at versions of any status, so files that
// were refused or withdrawn count as already present too.
std::optional<std::int64_t> versionWithContent(Database& database, const std::string& hash) {
    const auto rows = database.query("SELECT set_id FROM versions WHERE content_hash = $1", {hash});
    return rows.empty() ? std::nullopt : std::optional(number(rows[0][0]));
}

}  // namespace

// The order counts: the schema is migrated before moderation and the workers use the database.
// Each worker gets its own connection, so that one's transaction does not mix with the statements
// of another or of a request.
Gallery::Gallery(const GallerySettings& settings) : settings_(settings), database_(openDatabase(settings.database)) {
    migrate(*database_);
    moderation_ = std::make_unique<Moderation>(
        *database_, Moderation::Settings{settings.database, settings.checker, settings.limits, settings.rates});
    // At least one worker runs even when the setting is 0 or less, as uploads would otherwise stay
    // in 'checking'.
    for (int i = 0; i < std::max(1, settings.checkWorkers); ++i) {
        workerDatabases_.push_back(openDatabase(settings.database));
    }
    // The threads start only after the vector is filled: each holds a reference to its element,
    // which a later push_back could move away.
    for (auto& database : workerDatabases_) {
        workers_.emplace_back([this, &database] { work(*database); });
    }
}

Gallery::~Gallery() {
    {
        // stop_ is set under the mutex so that a worker cannot test it, find it false and fall
        // asleep just after the notification has passed.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // The joins must end before the members are destroyed, as the workers use their databases and
    // settings_. A running check sees stop_ too and gives up early.
    for (auto& worker : workers_) {
        worker.join();
    }
}

ApiAnswer Gallery::handle(const ApiRequest& request) {
    const std::size_t question = request.target.find('?');
    const std::string path = request.target.substr(0, question);
    const std::string query = question == std::string::npos ? "" : request.target.substr(question + 1);
    try {
        // Moderation sees every request before the routes below, and an empty result means the
        // request is not one of its own.
        if (auto moderated = moderation_->handle(request, path)) {
            return *moderated;
        }
        // Plays have their own bound in countPlay. All other POSTs that get this far, withdrawals
        // among them, draw on the client's upload allowance.
        const bool play = path.size() > 6 && path.compare(path.size() - 6, 6, "/plays") == 0;
        if (request.method == "POST" && !play && !takeUpload(request.client)) {
            return refusal(429, "too many uploads from here: try again in a minute");
        }
        if (path == "/api/sets") {
            if (request.method == "POST") {
                return publish(request);
            }
            if (request.method == "GET") {
                return listSets(query);
            }
            return refusal(405, "only GET and POST");
        }
        const std::string_view prefix = "/api/sets/";
        if (path.rfind(prefix, 0) == 0) {
            // ID, then: nothing, files.zip, levels/N.png, tour.qdm, plays, versions, versions/N/files.zip,
            // withdraw
            std::vector<std::string_view> parts;
            // Splits at each slash: "12/versions/3/files.zip" gives four parts. A closing slash
            // leaves an empty last part, which fits no shape below, so "12/" ends as 404.
            for (std::string_view rest = std::string_view(path).substr(prefix.size());;) {
                const std::size_t slash = rest.find('/');
                parts.push_back(rest.substr(0, slash));
                if (slash == std::string_view::npos) {
                    break;
                }
                rest.remove_prefix(slash + 1);
            }
            const auto id = setId(parts[0]);
            if (!id) {
                return refusal(404, "no such set");
            }
            // Compares the parts after the ID with a shape. Both ranges are given with their ends,
            // so the number of parts must agree as well; "N" stands for any number setId accepts.
            const auto is = [&parts](std::initializer_list<std::string_view> shape) {
                return std::equal(shape.begin(), shape.end(), parts.begin() + 1, parts.end(),
                                  [](std::string_view want, std::string_view part) {
                                      return want == "N" ? setId(part).has_value() : want == part;
                                  });
            };
            // A part must be longer than four characters, so a bare ".png" with no level number
            // does not count.
            const std::string_view png = parts.back().size() > 4 ? parts.back().substr(parts.back().size() - 4) : "";
            const bool post = request.method == "POST";
            if (!post && request.method != "GET") {
                return refusal(405, "only GET and POST");
            }
            if (is({}) && !post) {
                return showSet(*id);
            }
            if (is({"files.zip"}) && !post) {
                return filesZip(*id, std::nullopt);
            }
            if (is({"versions", "N", "files.zip"}) && !post) {
                return filesZip(*id, setId(parts[2]));
            }
            if (is({"versions"}) && post) {
                return publish(request, *id);
            }
            if (is({"plays"}) && post) {
                return countPlay(*id, request.client);
            }
            if (is({"withdraw"}) && post) {
                return withdraw(*id, request);
            }
            if (is({"tour.qdm"}) && !post) {
                return tourDemo(*id);
            }
            if (parts.size() == 3 && parts[1] == "levels" && png == ".png" && !post) {
                if (const auto level = setId(parts[2].substr(0, parts[2].size() - 4))) {
                    return levelPicture(*id, *level);
                }
            }
        }
        // Known paths with the wrong one of the two methods end here as well, for example a GET of
        // "withdraw".
        return refusal(404, "no such route");
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "quendrafel-server: the gallery's database: %s\n", error.what());
        return refusal(503, "the gallery's database failed");
    } catch (const std::exception& error) {
        // No random bytes, no memory: this request fails, the server goes on.
        std::fprintf(stderr, "quendrafel-server: the gallery: %s\n", error.what());
        return refusal(500, "the gallery failed");
    }
}

// Each client has a bucket of its own, made at its first upload; try_emplace leaves an existing
// bucket and its level untouched.
bool Gallery::takeUpload(const std::string& client) {
    const std::int64_t now = nowMs();
    // Forgotten now and then: a bucket that was full again is no loss.
    if (uploadBounds_.size() > kMostClientsRemembered) {
        uploadBounds_.clear();
    }
    auto bound = uploadBounds_.try_emplace(client, settings_.uploadLimits, now).first;
    return bound->second.take(1, now);
}

// Without `set_id` it publishes a new set, with it a new version of that set. The form is tested
// field by field before the zip is opened, and nothing is written until all tests have passed. The
// answer is 202, since the check is still to come.
ApiAnswer Gallery::publish(const ApiRequest& request, std::optional<std::int64_t> set_id) {
    const auto fields = formFields(request.contentType, request.body);
    if (!fields) {
        return refusal(400, "the upload is a multipart/form-data form with the fields zip, title, maker, licence");
    }
    // A field that is missing reads as empty, so the tests below need not tell the two apart.
    const auto field = [&fields](const char* name) {
        const auto found = fields->find(name);
        return found == fields->end() ? std::string() : found->second;
    };
    if (!fields->count("zip")) {
        return refusal(400, "the form has no zip");
    }
    // A new version keeps its set's title, maker, licence and description.
    const CleanText title = set_id ? CleanText{} : cleanField(field("title"), "the title", kLongestTitle);
    if (!title.reason.empty()) {
        return refusal(400, title.reason);
    }
    const CleanText maker = set_id ? CleanText{} : cleanField(field("maker"), "the maker's name", kLongestMakerName);
    if (!maker.reason.empty()) {
        return refusal(400, maker.reason);
    }
    const CleanText description =
        set_id ? CleanText{} : cleanLines(field("description"), "the description", kLongestDescription);
    if (!description.reason.empty()) {
        return refusal(400, description.reason);
    }
    std::string licence = field("licence");
    if (licence.empty()) {
        licence = kLicences[0];
    }
    if (std::find(kLicences.begin(), kLicences.end(), licence) == kLicences.end()) {
        return refusal(400, "the licence is one of \"CC BY 4.0\", \"CC BY-SA 4.0\" and \"CC0 1.0\"");
    }
    const std::string puzzle = field("puzzle");
    if (puzzle != "" && puzzle != "0" && puzzle != "1") {
        return refusal(400, "puzzle is 1 (not every level can be won) or 0");
    }
    if (set_id && field("maker_key").empty()) {
        return refusal(400, "a new version of a set takes the maker_key of its maker");
    }
    // Asked before guardUpload, so a key over its allowance does not cost the work of reading the
    // zip.
    if (!field("maker_key").empty() && !moderation_->takeKeyUpload(field("maker_key"))) {
        return refusal(429, "too many uploads with this maker's key: try again later");
    }
    const std::string zip = field("zip");
    const GuardedUpload upload = guardUpload(zip);
    if (!upload.reason.empty()) {
        // 413 is for a zip over the size limit, 422 for everything else the guard turns down.
        return refusal(zip.size() > kMostUploadBytes ? 413 : 422, upload.reason);
    }
    // The hash covers only the files the guard kept, so two zips that differ just in what was left
    // out count as the same content.
    const std::string hash = contentHash(upload.files);
    const std::string given_key = field("maker_key");
    Database& db = *database_;
    if (const auto existing = versionWithContent(db, hash)) {
        return answer(409, {{"reason", "these files are already in the gallery"}, {"id", *existing}});
    }
    std::string new_key;
    // Three outcomes: the set's id when all was stored, nothing when the key does not fit, and -1
    // when another request stored the same files first. The transaction also commits on the empty
    // outcome, which is harmless because only SELECTs have run by then.
    const auto created = [&]() -> std::optional<std::int64_t> {
        try {
            return inTransaction(db, [&]() -> std::optional<std::int64_t> {
                const std::int64_t now = nowMs();
                std::int64_t maker_id = 0;
                std::int64_t version_number = 1;
                if (set_id) {
                    const auto rows = db.query(
                        "SELECT MAX(v.number) FROM sets s JOIN makers m ON m.id = s.maker_id JOIN versions v ON "
                        "v.set_id = s.id WHERE s.id = $1 AND m.key_hash = $2 AND s.withdrawn_at IS NULL",
                        {*set_id, sha256Hex(given_key)});
                    // MAX without a GROUP BY answers one row even when nothing matches, with NULL
                    // in it, so the value has to be tested and not just the row count.
                    if (rows.empty() || !rows[0][0]) {
                        return std::nullopt;
                    }
                    // A set whose newest version is 2 gets version 3. Reading the number inside
                    // the transaction keeps it together with the insert that uses it.
                    version_number = number(rows[0][0]) + 1;
                } else if (!given_key.empty()) {
                    const auto rows = db.query("SELECT id FROM makers WHERE key_hash = $1", {sha256Hex(given_key)});
                    if (rows.empty()) {
                        return std::nullopt;
                    }
                    maker_id = number(rows[0][0]);
                    // The name belongs to the maker, so a new one given with a known key also
                    // shows on that maker's earlier sets.
                    db.query("UPDATE makers SET name = $1 WHERE id = $2", {maker.text, maker_id});
                } else {
                    new_key = newMakerKey();
                    maker_id =
                        number(db.query("INSERT INTO makers (key_hash, name, created_at) VALUES ($1, $2, $3) "
                                        "RETURNING id",
                                        {sha256Hex(new_key), maker.text, now})[0][0]);
                }
                const std::int64_t set =
                    set_id ? *set_id
                           : number(db.query("INSERT INTO sets (maker_id, title, licence, created_at, description) "
                                             "VALUES ($1, $2, $3, $4, $5) RETURNING id",
                                             {maker_id, title.text, licence, now, description.text})[0][0]);
                // 'checking' keeps the version out of the listing and the downloads, which ask for
                // 'listed', until checkNextJob has recorded a result.
                const std::int64_t version =
                    number(db.query("INSERT INTO versions (set_id, number, content_hash, status, created_at, puzzle) "
                                    "VALUES ($1, $2, $3, 'checking', $4, $5) RETURNING id",
                                    {set, version_number, hash, now, std::int64_t{puzzle == "1" ? 1 : 0}})[0][0]);
                for (const auto& file : upload.files) {
                    db.query("INSERT INTO version_files (version_id, path, file_id) VALUES ($1, $2, $3)",
                             {version, file.path, keptFile(db, file.bytes)});
                }
                // The job is written in the same transaction as its version, so neither a version
                // without a job nor a job without files can be left behind.
                db.query("INSERT INTO jobs (version_id, state) VALUES ($1, 'waiting')", {version});
                audit(db, request.client, set_id ? "version" : "publish", set,
                      "version " + std::to_string(version_number));
                return set;
            });
        } catch (const DatabaseError&) {
            // The same files uploaded at the same moment by another request.
            if (versionWithContent(db, hash)) {
                // inTransaction has already rolled back when this lookup runs; PostgreSQL would
                // refuse a query inside the failed transaction. Other database errors are thrown
                // on.
                return std::int64_t{-1};
            }
            throw;
        }
    }();
    if (!created) {
        return refusal(403, set_id ? "no such set of the maker with this key" : "no maker has this key");
    }
    if (*created < 0) {
        return answer(409,
                      {{"reason", "these files are already in the gallery"}, {"id", *versionWithContent(db, hash)}});
    }
    {
        // More than a wake a worker would only have them look at nothing.
        const std::lock_guard lock(mutex_);
        // With two workers, five quick uploads leave the count at 2. The other three jobs are not
        // lost, because a worker that finished one looks for the next before it sleeps. This comes
        // after the commit, so a woken worker can see the row.
        jobsWaiting_ = std::min(jobsWaiting_ + 1, static_cast<int>(workers_.size()));
    }
    wake_.notify_one();
    json body = {{"id", *created}, {"status", "checking"}};
    // This answer is the only time a new maker sees the key: with just its hash stored, it cannot
    // be read back later.
    if (!new_key.empty()) {
        body["maker_key"] = new_key;
    }
    if (!upload.leftOut.empty()) {
        body["left_out"] = upload.leftOut;
    }
    return answer(202, body);
}

// There is no condition on the status, so an uploader can follow a set through 'checking' to its
// result and read the reason of a refusal.
ApiAnswer Gallery::showSet(std::int64_t id) {
    const auto rows = database_->query(kSetColumns + "WHERE s.id = $1", {id});
    if (rows.empty()) {
        return refusal(404, "no such set");
    }
    return answer(200, setsJson(*database_, rows)[0]);
}

// Builds one statement from fixed pieces: the sort and the verdict are only looked up in the two
// maps, and words from the query travel as parameters. A set whose newest version is not listed
// stays out, even if an older version was.
ApiAnswer Gallery::listSets(const std::string& query) {
    // Each sort's order, ties to the newest; unrated sets after the rated.
    static const std::map<std::string, std::string> kOrders = {
        {"newest", "s.created_at DESC, s.id DESC"},
        {"plays", "s.plays DESC, s.id DESC"},
        {"played", "s.plays DESC, s.id DESC"},
        {"rating", std::string(kRating) + " IS NULL, " + kRating +
                       " DESC, (SELECT COUNT(*) FROM ratings WHERE set_id = s.id) DESC, s.id DESC"},
    };
    // Each verdict filter's condition on the set's newest version.
    static const std::map<std::string, std::string> kVerdicts = {
        {"completable", "NOT EXISTS (SELECT 1 FROM levels l WHERE l.version_id = v.id AND l.passes = 0)"},
        {"no-lives-lost", "NOT EXISTS (SELECT 1 FROM levels l WHERE l.version_id = v.id AND l.verdict <> '" +
                              std::string(maker::verdictText(maker::Verdict::kCompletable)) + "')"},
        {"puzzle", "v.puzzle = 1"},
    };
    const std::string sort = queryValue(query, "sort");
    const auto order = kOrders.find(sort.empty() ? "newest" : sort);
    if (order == kOrders.end()) {
        return refusal(400, "sort is newest, plays or rating");
    }
    std::string sql = kSetColumns + "WHERE v.status = 'listed' AND s.withdrawn_at IS NULL AND " + kNotUnderReview;
    const std::string verdict = queryValue(query, "verdict");
    if (!verdict.empty()) {
        const auto condition = kVerdicts.find(verdict);
        if (condition == kVerdicts.end()) {
            return refusal(400, "verdict is completable, no-lives-lost or puzzle");
        }
        sql += " AND " + condition->second;
    }
    // The words searched for in the form the titles and names are kept in.
    std::string refused;
    // Empty words mean no filter. A refusal is put in `refused` and tested once after all three
    // searches.
    const auto searched = [&](const char* key) {
        const std::string words = queryValue(query, key);
        if (words.empty()) {
            return words;
        }
        const CleanText clean = cleanField(words, "the search", kLongestSearch);
        if (!clean.reason.empty()) {
            refused = clean.reason;
        }
        return clean.text;
    };
    std::vector<Value> parameters;
    const std::string words = searched("q");
    const std::string title = searched("title");
    const std::string maker = searched("maker");
    if (!refused.empty()) {
        return refusal(400, refused);
    }
    // Each parameter's number is the size of the list after it was added, so the filters may come
    // in any combination: with q and maker but no title they are $1 and $2. The q pattern is one
    // parameter used twice.
    if (!words.empty()) {
        parameters.emplace_back(containing(words));
        const std::string at = "$" + std::to_string(parameters.size());
        sql += " AND (LOWER(s.title) LIKE " + at + " ESCAPE '\\' OR LOWER(m.name) LIKE " + at + " ESCAPE '\\')";
    }
    if (!title.empty()) {
        parameters.emplace_back(containing(title));
        sql += " AND LOWER(s.title) LIKE $" + std::to_string(parameters.size()) + " ESCAPE '\\'";
    }
    if (!maker.empty()) {
        parameters.emplace_back(containing(maker));
        sql += " AND LOWER(m.name) LIKE $" + std::to_string(parameters.size()) + " ESCAPE '\\'";
    }
    // A page of the listing: the sets after the first `offset`. One more
    // than a page is read to tell whether another page follows.
    const std::string offset_text = queryValue(query, "offset");
    // No offset means 0. The value is a parsed whole number, which is why it can go into the
    // statement as text below.
    const auto offset = offset_text.empty() ? std::optional<std::int64_t>(0) : setId(offset_text);
    if (!offset) {
        return refusal(400, "offset is a whole number of sets, 0 or more");
    }
    sql += " ORDER BY " + order->second + " LIMIT " + std::to_string(kMostListed + 1) + " OFFSET " +
           std::to_string(*offset);
    auto rows = database_->query(sql, parameters);
    // 51 rows mean another page: the extra row is cut off and next_offset is the offset plus 50,
    // so 100 leads to 150. With exactly 50 rows there is no next_offset.
    const bool more = rows.size() > kMostListed;
    rows.resize(std::min(rows.size(), kMostListed));
    json body = {{"sets", setsJson(*database_, rows)}};
    if (more) {
        body["next_offset"] = *offset + static_cast<std::int64_t>(kMostListed);
    }
    return answer(200, body);
}

// The set is looked up before the bound is touched, so a request for a set that is not listed does
// not use up the client's play. The bounds live in this process's memory and start anew with it.
ApiAnswer Gallery::countPlay(std::int64_t id, const std::string& client) {
    const auto rows = database_->query(
        kSetColumns + "WHERE s.id = $1 AND v.status = 'listed' AND s.withdrawn_at IS NULL AND " + kNotHidden, {id});
    if (rows.empty()) {
        return refusal(404, "no such set is listed");
    }
    const std::int64_t now = nowMs();
    if (playBounds_.size() > kMostPlaysRemembered) {
        playBounds_.clear();
    }
    // The key joins client and set, so playing one set does not block the count of another.
    auto bound = playBounds_.try_emplace(client + " " + std::to_string(id), kPlayRepeat, now).first;
    if (!bound->second.take(1, now)) {
        return refusal(429, "a play of this set from here is already counted: one in ten minutes");
    }
    // Adding inside the statement lets the database order plays that arrive together; reading the
    // number first and writing it back could lose some.
    const auto plays = database_->query("UPDATE sets SET plays = plays + 1 WHERE id = $1 RETURNING plays", {id});
    return answer(200, {{"id", id}, {"plays", number(plays.at(0)[0])}});
}

ApiAnswer Gallery::filesZip(std::int64_t id, std::optional<std::int64_t> version) {
    // The newest version, or the one asked for: an old one stays downloadable.
    // (The parameters are built one by one: GCC 12's optimiser takes the
    // variant in a braced list for uninitialised.)
    std::vector<Value> parameters{Value(id)};
    // NULL stands for no version asked for, and COALESCE then falls back to the highest number.
    parameters.push_back(version ? Value(*version) : Value(nullptr));
    const auto rows = database_->query(
        "SELECT v.id FROM versions v JOIN sets s ON s.id = v.set_id WHERE v.set_id = $1 AND v.status = 'listed' "
        "AND s.withdrawn_at IS NULL AND " +
            std::string(kNotHidden) +
            " AND v.number = COALESCE($2, (SELECT MAX(number) FROM versions WHERE set_id = $1))",
        parameters);
    // There is no step back to an older version: while version 3 is being checked, the plain
    // download answers 404, and version 2 is still to be had by its number.
    if (rows.empty()) {
        return refusal(404, "no such set is listed");
    }
    return {200, "application/zip", storedZip(versionFiles(*database_, number(rows[0][0])))};
}

ApiAnswer Gallery::withdraw(std::int64_t id, const ApiRequest& request) {
    const auto fields = formFields(request.contentType, request.body);
    // Without a readable form there is no map to search, so `key` is an empty iterator; the test
    // of `fields` has to come first, before it is compared.
    const auto key = fields ? fields->find("maker_key") : std::map<std::string, std::string>::const_iterator{};
    if (!fields || key == fields->end()) {
        return refusal(400, "withdrawing a set takes a form with its maker_key");
    }
    // One statement both tests the key and withdraws. COALESCE keeps the time of the first
    // withdrawal, so asking again changes nothing and succeeds again.
    const auto rows = database_->query(
        "UPDATE sets SET withdrawn_at = COALESCE(withdrawn_at, $1) WHERE id = $2 AND maker_id = "
        "(SELECT id FROM makers WHERE key_hash = $3) RETURNING id",
        {nowMs(), id, sha256Hex(key->second)});
    // An unknown set and a wrong key get the same answer, as the statement does not tell them
    // apart.
    if (rows.empty()) {
        return refusal(403, "no such set of the maker with this key");
    }
    audit(*database_, request.client, "withdraw", id);
    return answer(200, {{"id", id}, {"status", "withdrawn"}});
}

// Takes the picture from the set's newest version, as setsJson does when it writes the address.
// The version's status is not tested, so pictures of a refused version can be seen too.
ApiAnswer Gallery::levelPicture(std::int64_t id, std::int64_t level) {
    const auto rows = database_->query(kSetColumns + "WHERE s.id = $1 AND " + kNotHidden, {id});
    if (rows.empty()) {
        return refusal(404, "no such set");
    }
    const auto pictures = database_->query("SELECT picture FROM levels WHERE version_id = $1 AND number = $2",
                                           {number(rows[0][6]), level});
    if (pictures.empty() || !pictures[0][0]) {
        return refusal(404, "no picture of this level");
    }
    return {200, "image/png", *pictures[0][0]};
}

ApiAnswer Gallery::tourDemo(std::int64_t id) {
    const auto rows = database_->query(kSetColumns + "WHERE s.id = $1 AND " + kNotHidden, {id});
    if (rows.empty()) {
        return refusal(404, "no such set");
    }
    const Row& set = rows[0];
    if (set[10]) {
        return refusal(404, "the set is withdrawn");
    }
    // Tested before the missing tour, because the tour is stored along with the check's result and
    // its absence says nothing until then.
    if (*set[8] == "checking") {
        return refusal(404, "the set is still being checked: its tour comes with the check");
    }
    if (!set[11]) {
        return refusal(404, "the checker recorded no tour of this set");
    }
    const auto demo = database_->query("SELECT bytes FROM files WHERE id = $1", {number(set[11])});
    return {200, "text/plain; charset=us-ascii", *demo.at(0)[0]};
}

void Gallery::work(Database& database) {
    while (!stop_) {
        bool worked = false;
        try {
            worked = checkNextJob(database);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "quendrafel-server: the gallery's checker: %s\n", error.what());
        }
        // After a job the loop goes straight on to the next. An exception leaves `worked` false,
        // so a failing database is tried again after a pause and not in a tight loop.
        if (!worked) {
            // Another server's upload is seen within the half second.
            std::unique_lock lock(mutex_);
            // On a timeout the predicate is false and the worker simply polls again. The count is
            // tested once more because stop_ may have been what ended the wait, with nothing to
            // take off.
            if (wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_ || jobsWaiting_ > 0; }) &&
                jobsWaiting_ > 0) {
                --jobsWaiting_;
            }
        }
    }
}

// Claims one job, runs the checker outside any transaction of its own, then records the result in
// a single one. It returns false only when there was nothing to claim, which sends the worker to
// sleep.
bool Gallery::checkNextJob(Database& db) {
    const std::int64_t now = nowMs();
    // The last argument is the limit for old claims: one made more than 300000 ms before `now`
    // counts as abandoned.
    const auto claimed = claimNext(db, "jobs", "state", "waiting", "id, version_id, attempts", now, now - kStaleJob_ms);
    if (claimed.empty()) {
        return false;
    }
    const std::int64_t job = number(claimed[0][0]);
    const std::int64_t version = number(claimed[0][1]);
    const bool puzzle = number(db.query("SELECT puzzle FROM versions WHERE id = $1", {version})[0][0]) != 0;
    CheckerRun run;
    // A job past the limit is not run again, but goes through `record` like any failed check, so
    // its version ends as refused and does not stay in 'checking'.
    if (number(claimed[0][2]) > kMostAttempts) {
        run.failure = "the checker never finished";
    } else {
        run = runChecker(settings_.checker, versionFiles(db, version), settings_.limits, stop_);
    }
    // Only a run without a report is put back. A report that was finished before the stop is still
    // recorded below, so that work is not done twice.
    if (stop_ && !run.json) {
        // Left for the next server to take: this one is going.
        db.query("UPDATE jobs SET state = 'waiting' WHERE id = $1", {job});
        return true;
    }
    json report;
    if (run.json) {
        // With exceptions turned off, broken JSON comes back as a discarded value; the failure
        // text then keeps `record` from reading it.
        report = json::parse(*run.json, nullptr, false);
        if (report.is_discarded() || !report.is_object()) {
            run.failure = "the checker's report cannot be read";
        }
    }
    // May run twice, so it keeps status and reason as locals that start afresh each time, and sees
    // `run` by reference to pick up a failure set in between.
    const auto record = [&] {
        std::string status = "listed";
        std::string reason;
        if (!run.failure.empty()) {
            status = "refused";
            reason = "could not be checked: " + run.failure;
        } else if (report.contains("error")) {
            status = "refused";
            reason = report.at("error").get<std::string>();
        } else {
            const json& levels = report.at("levels");
            if (levels.empty()) {
                status = "refused";
                reason = "LEV.INI names no level";
            }
            for (const auto& level : levels) {
                const bool passes = level.at("passes").get<bool>();
                // Levels are stored even if the version ends up refused, so its page can show the
                // verdict of each one.
                db.query(
                    "INSERT INTO levels (version_id, number, name, verdict, verdict_line, passes, lives, picture) "
                    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                    {version, level.at("number").get<std::int64_t>(), level.at("name").get<std::string>(),
                     level.at("verdict").get<std::string>(), level.at("verdict_line").get<std::string>(),
                     std::int64_t{passes ? 1 : 0}, level.at("lives").get<std::int64_t>(), pictureOf(level)});
                // Every level that cannot be won, in the checker's words. A
                // puzzle may hold such levels, but not one that ends the game
                // with its fatal error.
                const bool stops =
                    level.at("verdict").get<std::string>() == maker::verdictText(maker::Verdict::kGameStops);
                // A level that cannot be won refuses an ordinary set but not a puzzle; one with
                // the verdict kGameStops refuses both. The loop goes on, so the reason names all
                // such levels, joined by "; ".
                if (!passes && (!puzzle || stops)) {
                    status = "refused";
                    reason += (reason.empty() ? "" : "; ") + std::string("level ") +
                              std::to_string(level.at("number").get<int>()) + " \"" +
                              level.at("name").get<std::string>() +
                              "\": " + level.at("verdict_line").get<std::string>();
                }
            }
        }
        // The tour goes through keptFile like an uploaded file, so equal tours share one row. One
        // that does not decode is left out without failing the check.
        if (run.failure.empty() && report.contains("tour")) {
            if (const auto tour = fromBase64(report.at("tour").get<std::string>())) {
                db.query("UPDATE versions SET tour_file_id = $1 WHERE id = $2", {keptFile(db, *tour), version});
            }
        }
        db.query("UPDATE versions SET status = $1, reason = $2 WHERE id = $3", {status, reason, version});
        // The job is closed in the same transaction as the version, so a crash before the commit
        // leaves both unfinished and the job can be claimed again.
        db.query("UPDATE jobs SET state = 'done', outcome = $1 WHERE id = $2", {status, job});
    };
    try {
        inTransaction(db, record);
    } catch (const json::exception&) {
        // A report of the wrong shape: the checker did not do its work.
        run.failure = "the checker's report cannot be read";
        // The first try was rolled back with any levels it had inserted. With the failure set,
        // this one does not touch the report and just stores the refusal.
        inTransaction(db, record);
    }
    return true;
}

}  // namespace quendrafel::server::gallery
