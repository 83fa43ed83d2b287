// The gallery's tables and the steps from one version of them to the next.
// A step is never changed once shipped: a new one is added below.
#include <array>

#include "server/gallery/database_kinds.hpp"

namespace quendrafel::server::gallery {
namespace {

// Each step's statements, in order; a step runs in one transaction.
const std::array<std::vector<const char*>, 5> kSteps = {{
    {
        // The maker's key is kept as its SHA-256 only: the key itself is 32
        // random bytes, so no slower hash is needed to keep it unguessable.
        "CREATE TABLE makers (id {id}, key_hash TEXT NOT NULL UNIQUE, name TEXT NOT NULL, "
        "created_at BIGINT NOT NULL)",
        "CREATE TABLE sets (id {id}, maker_id BIGINT NOT NULL REFERENCES makers(id), title TEXT NOT NULL, "
        "licence TEXT NOT NULL, created_at BIGINT NOT NULL, plays BIGINT NOT NULL DEFAULT 0)",
        "CREATE INDEX sets_by_time ON sets (created_at)",
        // A version is its content: the same files twice are one version.
        "CREATE TABLE versions (id {id}, set_id BIGINT NOT NULL REFERENCES sets(id), number INTEGER NOT NULL, "
        "content_hash TEXT NOT NULL UNIQUE, status TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', "
        "created_at BIGINT NOT NULL, UNIQUE (set_id, number))",
        // A file's bytes once, however many versions hold it.
        "CREATE TABLE files (id {id}, content_hash TEXT NOT NULL UNIQUE, bytes {blob} NOT NULL)",
        "CREATE TABLE version_files (version_id BIGINT NOT NULL REFERENCES versions(id), path TEXT NOT NULL, "
        "file_id BIGINT NOT NULL REFERENCES files(id), PRIMARY KEY (version_id, path))",
        "CREATE TABLE levels (version_id BIGINT NOT NULL REFERENCES versions(id), number INTEGER NOT NULL, "
        "name TEXT NOT NULL, verdict TEXT NOT NULL, verdict_line TEXT NOT NULL, passes INTEGER NOT NULL, "
        "lives INTEGER, picture {blob}, PRIMARY KEY (version_id, number))",
        "CREATE TABLE jobs (id {id}, version_id BIGINT NOT NULL REFERENCES versions(id), state TEXT NOT NULL, "
        "claimed_at BIGINT, attempts INTEGER NOT NULL DEFAULT 0, outcome TEXT NOT NULL DEFAULT '')",
        "CREATE INDEX jobs_by_state ON jobs (state, id)",
    },
    {
        // A maker withdraws a set: it leaves the listing, its files are no
        // longer handed out.
        "ALTER TABLE sets ADD COLUMN withdrawn_at BIGINT",
    },
    {
        // A player's demo of a set, replayed in the sandbox: listed when it
        // replays as recorded and wins. Its token, kept hashed like the
        // maker's key, lets the player rate the set.
        "CREATE TABLE records (id {id}, set_id BIGINT NOT NULL REFERENCES sets(id), "
        "version_id BIGINT NOT NULL REFERENCES versions(id), player TEXT NOT NULL, demo {blob} NOT NULL, "
        "demo_hash TEXT NOT NULL, token_hash TEXT NOT NULL, status TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', "
        "detail TEXT NOT NULL DEFAULT '', frames BIGINT, points INTEGER, points1 INTEGER, points2 INTEGER, "
        "claimed_at BIGINT, attempts INTEGER NOT NULL DEFAULT 0, created_at BIGINT NOT NULL, "
        "UNIQUE (version_id, demo_hash))",
        "CREATE INDEX records_by_set ON records (set_id, status)",
        "CREATE INDEX records_by_status ON records (status, id)",
        "CREATE TABLE ratings (id {id}, set_id BIGINT NOT NULL REFERENCES sets(id), stars INTEGER NOT NULL, "
        "record_id BIGINT, created_at BIGINT NOT NULL)",
        "CREATE UNIQUE INDEX ratings_by_record ON ratings (record_id)",
        "CREATE INDEX ratings_by_set ON ratings (set_id)",
        // A report takes a set out of the listing until it is reviewed:
        // review is NULL, 'reported' or 'hidden'.
        "CREATE TABLE reports (id {id}, set_id BIGINT NOT NULL REFERENCES sets(id), reason TEXT NOT NULL, "
        "client TEXT NOT NULL, created_at BIGINT NOT NULL, reviewed_at BIGINT)",
        "ALTER TABLE sets ADD COLUMN review TEXT",
        // Who did what to which set; a deleted set's lines stay.
        "CREATE TABLE audit_log (id {id}, at_ms BIGINT NOT NULL, actor TEXT NOT NULL, action TEXT NOT NULL, "
        "set_id BIGINT, detail TEXT NOT NULL DEFAULT '')",
    },
    {
        // The checker's tours of a version as one demo, kept as a file.
        "ALTER TABLE versions ADD COLUMN tour_file_id BIGINT REFERENCES files(id)",
    },
    {
        // A puzzle: the maker says not every level can be won, and the
        // checker's verdicts are shown rather than obeyed.
        "ALTER TABLE versions ADD COLUMN puzzle INTEGER NOT NULL DEFAULT 0",
        // The listing sorts by plays.
        "CREATE INDEX sets_by_plays ON sets (plays)",
    },
}};

}  // namespace

int schemaVersion(Database& database) {
    const auto rows = database.query("SELECT MAX(version) FROM schema_version");
    return rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]);
}

void migrate(Database& database) {
    for (;;) {
        const bool done = inTransaction(database, [&] {
            if (database.isPostgres()) {
                // Servers starting together take turns; the lock ends with the transaction.
                database.query("SELECT pg_advisory_xact_lock(7170)");
            }
            database.query("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
            const int version = schemaVersion(database);
            if (version > static_cast<int>(kSteps.size())) {
                throw DatabaseError("the database's schema (version " + std::to_string(version) +
                                    ") is newer than this server's");
            }
            if (version == static_cast<int>(kSteps.size())) {
                return true;
            }
            for (const char* statement : kSteps[static_cast<std::size_t>(version)]) {
                database.query(database.dialect(statement));
            }
            database.query("INSERT INTO schema_version (version) VALUES ($1)", {std::int64_t{version + 1}});
            return false;
        });
        if (done) {
            return;
        }
    }
}

std::unique_ptr<Database> openDatabase(const std::string& where) {
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) {
        return openPostgres(where);
    }
    return openSqlite(where);
}

}  // namespace quendrafel::server::gallery
