// The database as a PostgreSQL server, through libpq: several gallery
// servers behind one proxy share it.
#include <libpq-fe.h>

#include "server/gallery/database_kinds.hpp"

namespace quendrafel::server::gallery {
namespace {

// PostgreSQL's own numbers for these built-in types, used to declare parameters and to recognise
// bytea columns in results.
constexpr Oid kBigint = 20;
constexpr Oid kText = 25;
constexpr Oid kBytea = 17;

// Owns one libpq connection from construction to destruction. Copying is deleted because two
// owners would both finish the same connection.
class PostgresDatabase final : public Database {
public:
    explicit PostgresDatabase(const std::string& url) : connection_(PQconnectdb(url.c_str())) {
        if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
            // The message lives in the connection, so it is copied before PQfinish frees it. A
            // failed connection still has to be finished.
            const std::string words = connection_ != nullptr ? PQerrorMessage(connection_) : "out of memory";
            PQfinish(connection_);
            throw DatabaseError("cannot connect to the database: " + words);
        }
        // Keeps notices quiet, such as the one for a CREATE TABLE IF NOT EXISTS whose table is
        // already there.
        query("SET client_min_messages TO warning", {});
    }
    ~PostgresDatabase() override { PQfinish(connection_); }
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    std::vector<Row> query(const std::string& sql, const std::vector<Value>& parameters) override {
        // Parallel arrays, one slot per parameter. They are sized once and never grow, so the
        // pointers taken into `texts` hold until the call. Formats start at 0, which means text.
        std::vector<std::string> texts(parameters.size());
        std::vector<const char*> values(parameters.size());
        std::vector<int> lengths(parameters.size());
        std::vector<int> formats(parameters.size());
        std::vector<Oid> types(parameters.size());
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const Value& value = parameters[i];
            if (std::holds_alternative<std::nullptr_t>(value)) {
                values[i] = nullptr;
                types[i] = 0;  // whatever the statement makes of it
                continue;
            }
            if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                // Integers travel as decimal text, 42 as "42", and the declared type tells the
                // server how to read them.
                texts[i] = std::to_string(*integer);
                types[i] = kBigint;
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                texts[i] = *text;
                types[i] = kText;
            } else {
                texts[i] = std::get<Blob>(value).bytes;
                types[i] = kBytea;
                formats[i] = 1;  // the bytes as they are
            }
            values[i] = texts[i].data();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        // The closing 0 asks for results as text, which is why bytea columns need unescaping
        // below.
        PGresult* result = PQexecParams(connection_, sql.c_str(), static_cast<int>(parameters.size()), types.data(),
                                        values.data(), lengths.data(), formats.data(), 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            // Without a result, as when memory runs out, only the connection has the message.
            // Either way it is copied before the result is cleared.
            const std::string words = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(connection_);
            PQclear(result);
            throw DatabaseError(words);
        }
        std::vector<Row> rows;
        const int columns = PQnfields(result);
        for (int r = 0; r < PQntuples(result); ++r) {
            Row row;
            for (int c = 0; c < columns; ++c) {
                // PQgetvalue gives an empty string for NULL too, so only this test keeps the two
                // apart; NULL becomes an empty optional.
                if (PQgetisnull(result, r, c) != 0) {
                    row.emplace_back();
                } else if (PQftype(result, c) == kBytea) {
                    // The server's text form, such as `\x0041`, turns back into raw bytes, here a
                    // zero and an `A`. The size is needed because zeros may occur inside, and the
                    // buffer is libpq's to free.
                    std::size_t size = 0;
                    unsigned char* bytes =
                        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result, r, c)), &size);
                    row.emplace_back(std::string(reinterpret_cast<const char*>(bytes), size));
                    PQfreemem(bytes);
                } else {
                    row.emplace_back(
                        std::string(PQgetvalue(result, r, c), static_cast<std::size_t>(PQgetlength(result, r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }

    // Fills in the placeholders of the schema steps: `id {id}` becomes `id BIGSERIAL PRIMARY KEY`.
    // query() does not do this itself, so callers pass such SQL through here first.
    std::string dialect(const std::string& sql) const override {
        return replaceAll(replaceAll(sql, "{id}", "BIGSERIAL PRIMARY KEY"), "{blob}", "BYTEA");
    }
    bool isPostgres() const override { return true; }

private:
    PGconn* connection_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& url) { return std::make_unique<PostgresDatabase>(url); }

}  // namespace quendrafel::server::gallery
