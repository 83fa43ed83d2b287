// The gallery's database: one small interface over SQLite, embedded, and
// PostgreSQL, shared by several server processes. The statements are the
// same SQL for both; parameters are written $1, $2, ... in either.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace quendrafel::server::gallery {

// Anything the database refuses or cannot do; the words are its own.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Blob {
    std::string bytes;
};
using Value = std::variant<std::nullptr_t, std::int64_t, std::string, Blob>;

// A row's columns as text (numbers in decimal, blobs as their bytes), or
// nothing for NULL.
using Row = std::vector<std::optional<std::string>>;

class Database {
public:
    virtual ~Database() = default;

    // Runs one statement and returns the rows it answers.
    virtual std::vector<Row> query(const std::string& sql, const std::vector<Value>& parameters = {}) = 0;
    // The schema's column types that differ between the two: "{id}" for a
    // key the database numbers itself, "{blob}" for bytes.
    virtual std::string dialect(const std::string& sql) const = 0;
    virtual bool isPostgres() const = 0;

    void begin() { query(isPostgres() ? "BEGIN" : "BEGIN IMMEDIATE"); }
    void commit() { query("COMMIT"); }
    void rollback() { query("ROLLBACK"); }
};

// "$1, $2, ..., $N": the parameters of an IN (...) list of `count` values.
inline std::string parameterList(std::size_t count) {
    std::string list;
    for (std::size_t i = 1; i <= count; ++i) {
        list += (i > 1 ? ", $" : "$") + std::to_string(i);
    }
    return list;
}

// A file name opens SQLite (created when missing, WAL mode); a
// postgresql:// URL connects to PostgreSQL through libpq.
std::unique_ptr<Database> openDatabase(const std::string& where);

// Everything of `work` or nothing: committed when it returns, rolled back
// when it throws.
template <class Work>
auto inTransaction(Database& database, Work&& work) {
    database.begin();
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            database.commit();
        } else {
            auto result = work();
            database.commit();
            return result;
        }
    } catch (...) {
        try {
            database.rollback();
        } catch (const DatabaseError&) {
            // the connection is gone: so is the transaction
        }
        throw;
    }
}

// Brings the schema up to the newest version, each step in a transaction of
// its own, so that several servers starting at once migrate it once.
void migrate(Database& database);
int schemaVersion(Database& database);

}  // namespace quendrafel::server::gallery
