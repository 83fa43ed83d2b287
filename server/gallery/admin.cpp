/*
 * Runs one moderation command on the gallery's database. adminMain parses the words, opens and
 * migrates the database, and then either prints (list, log) or changes one set (hide, restore,
 * delete). A change runs in a transaction that first looks the set up, and review and remove both
 * end by writing their audit entry inside it. A set's review column carries its state between
 * commands: NULL is listed normally, "hidden" is hidden, and another value is a report still
 * waiting.
 */
#include "server/gallery/admin.hpp"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>

#include "server/gallery/database.hpp"
#include "server/gallery/json_answers.hpp"
#include "server/gallery/moderation.hpp"

namespace quendrafel::server::gallery {
namespace {

using answers::nowMs;
using answers::number;

// Whole seconds in UTC, the milliseconds cut off: 1500 gives "1970-01-01 00:00:01 UTC".
std::string timeText(std::int64_t at_ms) {
    const std::time_t seconds = static_cast<std::time_t>(at_ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

void list(Database& db) {
    const auto sets = db.query(
        "SELECT s.id, s.title, m.name, s.review FROM sets s JOIN makers m ON m.id = s.maker_id "
        "WHERE s.review IS NOT NULL ORDER BY s.id");
    // With no rows the loop below does nothing, so this line is the whole output.
    if (sets.empty()) {
        std::printf("no set is reported or hidden\n");
    }
    for (const auto& set : sets) {
        std::printf("set %s \"%s\" by %s: %s\n", set[0]->c_str(), set[1]->c_str(), set[2]->c_str(),
                    *set[3] == "hidden" ? "hidden" : "reported, waiting for review");
        // Reports already reviewed are shown too, marked by their reviewed_at, so a set reported
        // again shows its earlier reports as well.
        for (const auto& report :
             db.query("SELECT created_at, client, reason, reviewed_at FROM reports WHERE set_id = $1 ORDER BY id",
                      {number(set[0])})) {
            std::printf("  %s from %s%s: %s\n", timeText(number(report[0])).c_str(), report[1]->c_str(),
                        report[3] ? " (reviewed)" : "", report[2]->c_str());
        }
    }
}

void log(Database& db) {
    for (const auto& line : db.query("SELECT at_ms, actor, action, set_id, detail FROM audit_log ORDER BY id")) {
        // An entry without a set leaves out the " set " part, and an empty detail its colon. The
        // string joined for the set id is a temporary that lives until printf has returned.
        std::printf("%s  %s  %s%s%s%s\n", timeText(number(line[0])).c_str(), line[1]->c_str(), line[2]->c_str(),
                    line[3] ? (" set " + *line[3]).c_str() : "", line[4]->empty() ? "" : ": ", line[4]->c_str());
    }
}

// The review's end, either way: the set hidden, or back in the listing.
void review(Database& db, std::int64_t set, bool hide) {
    // A hidden set keeps a review value and so stays in list's output; a restored one goes back to
    // NULL and drops out of it.
    if (hide) {
        db.query("UPDATE sets SET review = 'hidden' WHERE id = $1", {set});
    } else {
        db.query("UPDATE sets SET review = NULL WHERE id = $1", {set});
    }
    // Only open reports get the time, so those closed by an earlier review keep theirs.
    db.query("UPDATE reports SET reviewed_at = $1 WHERE set_id = $2 AND reviewed_at IS NULL", {nowMs(), set});
    audit(db, "admin", hide ? "hide" : "restore", set);
}

// The set and all it holds; a file's bytes only when no other version holds them.
void remove(Database& db, std::int64_t set, const std::string& title) {
    // This subquery finds the versions through the set, so every statement using it has to run
    // before the versions themselves are deleted. The file ids are collected first for the same
    // reason: the rows that name them are about to go.
    const char* const of_versions = "IN (SELECT id FROM versions WHERE set_id = $1)";
    // Its files and its tours' demos, which are files too.
    const auto files = db.query(std::string("SELECT file_id FROM version_files WHERE version_id ") + of_versions +
                                    " UNION SELECT tour_file_id FROM versions WHERE set_id = $1 AND "
                                    "tour_file_id IS NOT NULL",
                                {set});
    db.query("DELETE FROM ratings WHERE set_id = $1", {set});
    db.query("DELETE FROM records WHERE set_id = $1", {set});
    db.query("DELETE FROM reports WHERE set_id = $1", {set});
    db.query(std::string("DELETE FROM levels WHERE version_id ") + of_versions, {set});
    db.query(std::string("DELETE FROM jobs WHERE version_id ") + of_versions, {set});
    db.query(std::string("DELETE FROM version_files WHERE version_id ") + of_versions, {set});
    db.query("DELETE FROM versions WHERE set_id = $1", {set});
    db.query("DELETE FROM sets WHERE id = $1", {set});
    // By now this set's own references are gone, so a reference still found belongs to another
    // set. A file shared by sets 3 and 5 survives the deletion of 3 and goes with that of 5.
    for (const auto& file : files) {
        db.query(
            "DELETE FROM files WHERE id = $1 AND NOT EXISTS (SELECT 1 FROM version_files WHERE file_id = $1) "
            "AND NOT EXISTS (SELECT 1 FROM versions WHERE tour_file_id = $1)",
            {number(file[0])});
    }
    // The title goes into the entry because the row that held it is deleted; audit_log itself is
    // left alone.
    audit(db, "admin", "delete", set, title);
}

}  // namespace

// Returns 0 when the command is done, 1 for an unknown set or a database error, and CLI11's own
// status when parsing stops early, as it does for the help.
int adminMain(const std::vector<std::string>& args) {
    CLI::App app(
        "The gallery's moderation: the sets players reported, hiding, restoring and deleting them, "
        "and the audit log.",
        "quendrafel-server admin");
    std::string where;
    app.add_option("--database", where, "the gallery's SQLite FILE or postgresql:// URL")
        ->required()
        ->type_name("FILE|URL");
    std::int64_t set = 0;
    app.add_subcommand("list", "the sets that are reported or hidden, with their reports");
    app.add_subcommand("log", "every publication, new version, withdrawal, report, hide, restore and delete");
    for (const auto& [name, what] : {std::pair{"hide", "take the set out of the listing and stop handing it out"},
                                     std::pair{"restore", "end the review: the set is listed again"},
                                     std::pair{"delete", "remove the set, its versions, records and ratings"}}) {
        // The three subcommands share the variable set; exactly one subcommand is accepted per
        // run, so they cannot overwrite each other's id.
        app.add_subcommand(name, what)->add_option("ID", set, "the set's id")->required();
    }
    app.require_subcommand(1);
    // CLI11 takes a vector of words from its back, so they are handed over reversed: "hide 7"
    // becomes {"7", "hide"}.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    // Exactly one subcommand was required above, so there is a front to take.
    const std::string command = app.get_subcommands().front()->get_name();
    try {
        const auto db = openDatabase(where);
        migrate(*db);
        if (command == "list") {
            list(*db);
            return 0;
        }
        if (command == "log") {
            log(*db);
            return 0;
        }
        // The lookup and the change share one transaction, so the set found is the set changed. An
        // unknown id returns false before anything is written, and the message follows outside.
        const bool known = inTransaction(*db, [&] {
            const auto rows = db->query("SELECT title FROM sets WHERE id = $1", {set});
            if (rows.empty()) {
                return false;
            }
            if (command == "delete") {
                remove(*db, set, *rows[0][0]);
            } else {
                review(*db, set, command == "hide");
            }
            return true;
        });
        if (!known) {
            std::fprintf(stderr, "quendrafel-server admin: no set %lld\n", static_cast<long long>(set));
            return 1;
        }
        std::printf("set %lld: %s\n", static_cast<long long>(set),
                    command == "hide"      ? "hidden"
                    : command == "restore" ? "restored"
                                           : "deleted");
        return 0;
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "quendrafel-server admin: the database: %s\n", error.what());
        return 1;
    }
}

}  // namespace quendrafel::server::gallery
