// The database as one SQLite file beside the server: WAL mode, so that the
// listings read while the checker writes.
#include <sqlite3.h>

#include "server/gallery/database_kinds.hpp"

namespace quendrafel::server::gallery {
namespace {

// Owns one SQLite handle. Rows come back in the same shape as from PostgreSQL, each column as
// optional text or bytes, so callers need not know which database answers.
class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(const std::string& file) {
        // FULLMUTEX makes SQLite serialise calls on this handle, and CREATE starts a new file
        // where none exists.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails; it carries the message
            // and must still be closed.
            const std::string words = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DatabaseError("cannot open the database " + file + ": " + words);
        }
        // Another process or thread writing makes this one wait, not fail.
        sqlite3_busy_timeout(db_, 10'000);
        const auto mode = query("PRAGMA journal_mode=WAL", {});
        if (mode.empty() || !mode[0][0] || *mode[0][0] != "wal") {
            throw DatabaseError("the database " + file + " cannot be put in WAL mode");
        }
        // SQLite leaves foreign keys unenforced by default and the setting is per connection, so
        // without this the REFERENCES clauses would not be checked.
        query("PRAGMA foreign_keys=ON", {});
        // In WAL mode this syncs at checkpoints, not at each commit: a power cut may lose the
        // latest commits but does not corrupt the file.
        query("PRAGMA synchronous=NORMAL", {});
    }
    ~SqliteDatabase() override { sqlite3_close(db_); }
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    std::vector<Row> query(const std::string& sql, const std::vector<Value>& parameters) override {
        sqlite3_stmt* statement = nullptr;
        // Only the first statement in `sql` is compiled, so pass one statement per call.
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
            throw DatabaseError(sqlite3_errmsg(db_));
        }
        std::vector<Row> rows;
        // Binding or stepping may throw, and the statement must be finalized on that path too;
        // sqlite3_close refuses a handle with statements still open.
        try {
            bind(statement, parameters);
            const int columns = sqlite3_column_count(statement);
            for (;;) {
                const int step = sqlite3_step(statement);
                if (step == SQLITE_DONE) {
                    break;
                }
                if (step != SQLITE_ROW) {
                    throw DatabaseError(sqlite3_errmsg(db_));
                }
                Row row;
                for (int c = 0; c < columns; ++c) {
                    if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                        row.emplace_back();
                        continue;
                    }
                    // Asking for a blob makes SQLite render numbers as text, so an integer 5
                    // arrives as "5". The pointer holds only until the next step, hence the copy.
                    // A zero-length blob gives a null pointer, which becomes an empty string,
                    // distinct from NULL.
                    const void* bytes = sqlite3_column_blob(statement, c);
                    const int size = sqlite3_column_bytes(statement, c);
                    row.emplace_back(bytes != nullptr
                                         ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
                                         : std::string());
                }
                rows.push_back(std::move(row));
            }
        } catch (...) {
            sqlite3_finalize(statement);
            throw;
        }
        sqlite3_finalize(statement);
        return rows;
    }

    std::string dialect(const std::string& sql) const override {
        return replaceAll(replaceAll(sql, "{id}", "INTEGER PRIMARY KEY"), "{blob}", "BLOB");
    }
    bool isPostgres() const override { return false; }

private:
    // "$N" is bound by its name, so the order the SQL names them in is free.
    void bind(sqlite3_stmt* statement, const std::vector<Value>& parameters) {
        // SQLite numbers named parameters by first appearance: in `SET a = $2 WHERE id = $1`,
        // index 1 is `$2` and takes parameters[1]. A name used twice shares one index.
        const int count = sqlite3_bind_parameter_count(statement);
        for (int i = 1; i <= count; ++i) {
            const char* name = sqlite3_bind_parameter_name(statement, i);
            const std::size_t number = name != nullptr && name[0] == '$' ? std::stoul(name + 1) : 0;
            // Nameless `?` parameters end up as 0 and are refused, as is a number beyond the
            // values given. Values the SQL doesn't name are ignored.
            if (number == 0 || number > parameters.size()) {
                throw DatabaseError(std::string("no value for the parameter ") + (name != nullptr ? name : "?"));
            }
            const Value& value = parameters[number - 1];
            int done = SQLITE_OK;
            if (std::holds_alternative<std::nullptr_t>(value)) {
                done = sqlite3_bind_null(statement, i);
            } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                done = sqlite3_bind_int64(statement, i, *integer);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                // SQLITE_TRANSIENT has SQLite copy the bytes, so the binding does not depend on
                // the caller's value staying alive.
                done = sqlite3_bind_text64(statement, i, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            } else {
                const std::string& bytes = std::get<Blob>(value).bytes;
                done = sqlite3_bind_blob64(statement, i, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
            }
            if (done != SQLITE_OK) {
                throw DatabaseError(sqlite3_errmsg(db_));
            }
        }
    }

    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& file) { return std::make_unique<SqliteDatabase>(file); }

}  // namespace quendrafel::server::gallery
