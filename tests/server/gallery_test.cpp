// The gallery of quendrafel-server as a process on loopback, over a real
// SQLite file and over a PostgreSQL the test starts itself: the upload
// guards, the checker's verdicts, the listing and the download.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
// GCC 12 with the sanitizers warns of an optional in Beast's response parser
// that is always set before it is read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "server/gallery/database.hpp"
#include "server/gallery/text_fields.hpp"
#include "storage/scratch_folder.hpp"
#include "tests/server/server_process.hpp"
#include "tools/maker/zip_reader.hpp"

namespace quendrafel::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace gallery = server::gallery;

// --- zips as a maker's tool might write them, faults included -----------

struct Entry {
    // The trailing arguments have defaults, so a table can write just a name and bytes and add
    // only what an entry gets wrong. {"A.LEV", bytes, true, 0, 0100644, 540} is a deflated regular
    // file whose headers claim 540 bytes.
    Entry(std::string name_, std::string bytes_, bool deflate_ = false, std::uint16_t flags_ = 0,
          std::uint32_t unix_mode = 0100644, std::optional<std::uint32_t> declared = std::nullopt)
        : name(std::move(name_)),
          bytes(std::move(bytes_)),
          deflate(deflate_),
          flags(flags_),
          unixMode(unix_mode),
          declaredBytes(declared) {}
    std::string name;
    std::string bytes;
    bool deflate = false;
    // The general purpose bits of both headers. Bit 0 says that the entry is encrypted, so the
    // value 1 is enough to pose as one although the bytes stay plain.
    std::uint16_t flags = 0;
    // File type and permissions as Unix has them: 0100644 is a regular file, 0120777 a symbolic
    // link whose bytes are the path it points to.
    std::uint32_t unixMode = 0100644;
    // Stands in for the uncompressed size in both headers. The compressed size and the checksum
    // stay true, so nothing but inflating the entry tells the lie.
    std::optional<std::uint32_t> declaredBytes;  // a size that lies
};

// ZIP keeps the checksum of the bytes before compression, so zipOf passes the entry's own bytes
// here and not the deflated body.
std::uint32_t crcOf(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Compresses in a single call: the output buffer is made large enough for the worst case first,
// and cut to the bytes really written afterwards.
std::string deflated(const std::string& bytes) {
    z_stream stream{};
    // The negative window size asks zlib for a raw deflate stream without its own header and
    // trailer, which is the form ZIP's method 8 holds. With 15 a ZIP reader would meet two header
    // bytes it cannot inflate.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound has to come after deflateInit2, because the bound depends on the settings
    // chosen there. With that much room one deflate call with Z_FINISH reaches the end, so no loop
    // is needed.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    // zlib declares its input pointer without const by default but does not write through it, so
    // the cast leaves the caller's string as it was.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer has the worst-case size until here. What lies beyond total_out is zero filling,
    // which would otherwise count as part of the entry's body.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Appends the lowest `bytes` bytes of the value, least significant first, as ZIP wants its
// numbers. put(out, 0x04034b50, 4) appends 50 4b 03 04, which begins with the letters PK.
void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Writes a ZIP by hand, since a proper library would not write entries that lie, climb out of the
// folder or claim encryption. Local headers with their bodies go to `zip` while the central
// directory grows beside it. The directory is appended at the end, followed by the record that
// tells where it starts.
std::string zipOf(const std::vector<Entry>& entries) {
    std::string zip;
    std::string directory;
    for (const auto& entry : entries) {
        const std::string body = entry.deflate ? deflated(entry.bytes) : entry.bytes;
        // Without a declared size the true one is written. An entry made of 10 MiB that declares
        // 540 gets 540 in both headers.
        const std::uint32_t size = entry.declaredBytes.value_or(static_cast<std::uint32_t>(entry.bytes.size()));
        // Must be read before the local header is appended: the central record points at the first
        // byte of that header. The first entry has offset 0.
        const auto offset = static_cast<std::uint32_t>(zip.size());
        const auto name_bytes = static_cast<std::uint32_t>(entry.name.size());
        const std::uint32_t method = entry.deflate ? 8 : 0;
        const std::uint32_t crc = crcOf(entry.bytes);
        // The two headers share most fields in the same order, so one pass writes each of them,
        // and the fields only the central record has are added where they belong. The order of the
        // puts is the file format itself: a moved line shifts every field after it.
        for (std::string* out : {&zip, &directory}) {
            const bool central = out == &directory;
            put(*out, central ? 0x02014b50 : 0x04034b50, 4);
            if (central) {
                // The high byte 3 names Unix as the system and 20 means version 2.0 of the format.
                // Without the 3 a reader has no reason to take the upper half of the external
                // attributes for a Unix mode, and the symbolic link would look like a plain file.
                put(*out, 3 << 8 | 20, 2);  // made on Unix
            }
            // The version needed to extract, 2.0, which covers deflate and folders.
            put(*out, 20, 2);
            put(*out, entry.flags, 2);
            put(*out, method, 2);
            // Time and date of the last change, two fields of two bytes each, left at zero. That
            // keeps the archive the same on each run for the same entries.
            put(*out, 0, 4);
            put(*out, crc, 4);
            // The compressed size is the true length of the body, even where the uncompressed size
            // after it is a lie. A reader can still find the next entry by it.
            put(*out, static_cast<std::uint32_t>(body.size()), 4);
            put(*out, size, 4);
            put(*out, name_bytes, 2);
            // No extra field, in either header.
            put(*out, 0, 2);
            if (central) {
                // Comment length, disk number and internal attributes, all zero.
                put(*out, 0, 2);
                put(*out, 0, 2);
                put(*out, 0, 2);
                // The upper 16 bits of the external attributes carry the Unix mode. 0120777 is
                // 0xA1FF, so a link is written as 0xA1FF0000.
                put(*out, entry.unixMode << 16, 4);
                put(*out, offset, 4);
            }
            *out += entry.name;
            // Only the local header is followed by the data. In the directory the next record
            // comes right after the name.
            if (!central) {
                *out += body;
            }
        }
    }
    // Taken before the directory is appended, since the end record needs the place where it
    // begins.
    const auto directory_at = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    // The end record, by which readers find the directory from the back of the file.
    put(zip, 0x06054b50, 4);
    // The number of this disk and of the one where the directory starts, two bytes each.
    put(zip, 0, 4);
    // The count is written twice, for this disk and for the whole archive. Both fields have two
    // bytes, which is ample for the 1,001 entries of the largest archive built here.
    put(zip, static_cast<std::uint32_t>(entries.size()), 2);
    put(zip, static_cast<std::uint32_t>(entries.size()), 2);
    put(zip, static_cast<std::uint32_t>(directory.size()), 4);
    put(zip, directory_at, 4);
    // Length of the archive's comment: none, so the file ends here.
    put(zip, 0, 2);
    return zip;
}

// Binary mode keeps every byte as it is on disk. A file that cannot be opened reads as an empty
// string, so a comparison with expected bytes is what notices it.
std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shipped campaign's folder as entries, in name order.
std::vector<Entry> campaignEntries() {
    std::vector<Entry> entries;
    for (const auto& file : std::filesystem::directory_iterator(QUENDRAFEL_GAME_DATA)) {
        // Entries carry the bare file name without the folder, and ask for deflate so that zipOf
        // compresses them.
        entries.push_back({file.path().filename().string(), readWhole(file.path()), true});
    }
    // A directory is listed in no particular order. Sorting makes the first and last entry the
    // same files on each run, and many tests change a byte in entries[0], front() or back() to get
    // new content.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

// The "=> ..." lines of `quendrafel-maker check` on the campaign, in order.
std::vector<std::string> makerVerdicts() {
    const std::string command = std::string(QUENDRAFEL_MAKER) + " check " + QUENDRAFEL_GAME_DATA + "/LEV.INI";
    // The deleter closes the pipe on every way out. It is not called for a null pointer, the case
    // in which popen failed and the loop below ends at once with no verdicts.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<std::string> verdicts;
    char line[1024];
    while (pipe && std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        if (const auto at = text.find("=> "); at != std::string::npos) {
            // Cuts the text between the arrow and the line's end. In "  => ok\n" the arrow is at 2
            // and the last letter at 6, so the text starts at 5 and has 6 - 2 - 2 = 2 letters.
            verdicts.push_back(text.substr(at + 3, text.find_last_not_of("\n") - at - 2));
        }
    }
    return verdicts;
}

// --- HTTP on loopback -----------------------------------------------------

struct Answer {
    // Zero is no HTTP status, so an answer that was never filled in cannot match an expected one.
    unsigned status = 0;
    std::string body;
    // Parses without throwing: a body that is not JSON gives a discarded value. The body is parsed
    // anew on each call and the result is a temporary, so whoever loops over a part of it has to
    // copy that part first.
    json value() const { return json::parse(body, nullptr, false); }
};

// From `from`, any address of loopback: the server tells clients apart by it.
Answer request(std::uint16_t port, boost::beast::http::verb verb, const std::string& target,
               const std::string& type = "", const std::string& body = "", const std::string& from = "127.0.0.1") {
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    namespace http = beast::http;
    // Each request has a connection of its own, which ends with this function. The calls below
    // take no error code, so a refused connection or a broken answer throws and fails the test.
    asio::io_context io;
    beast::tcp_stream stream(io);
    // connect would open the socket by itself, but the sender's address has to be bound before
    // that, and only an open socket can be bound.
    stream.socket().open(asio::ip::tcp::v4());
    stream.socket().bind({asio::ip::make_address(from), 0});
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // 11 stands for HTTP/1.1.
    http::request<http::string_body> message(verb, target, 11);
    message.set(http::field::host, "127.0.0.1");
    // Requests without a body, like those of get, send no content type at all.
    if (!type.empty()) {
        message.set(http::field::content_type, type);
    }
    message.body() = body;
    // Sets Content-Length from the body, so it has to come after the body is assigned. Without it
    // the server could not tell where the form ends.
    message.prepare_payload();
    http::write(stream, message);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return {response.result_int(), response.body()};
}

Answer get(std::uint16_t port, const std::string& target) {
    return request(port, boost::beast::http::verb::get, target);
}

// Sends the zip with its text fields as the multipart form a browser would send. The map is taken
// by value because the defaults are added to it.
Answer publish(std::uint16_t port, const std::string& zip, std::map<std::string, std::string> fields = {}) {
    const std::string boundary = "----gallery-test-7c1e";
    // emplace does nothing when the key is there, so a field the caller gave wins, even an empty
    // title. The defaults let most tests pass no more than the zip.
    fields.emplace("title", "A set");
    fields.emplace("maker", "Tester");
    std::string body;
    for (const auto& [name, value] : fields) {
        // Every part opens with two dashes and the boundary, and an empty line divides its headers
        // from its value. The line break after the value belongs to the next boundary and not to
        // the value.
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    // The zip goes in last, as a file part with a name and a type. It may hold any bytes, zeros
    // included, since std::string keeps the length. The two dashes after the last boundary close
    // the form.
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"zip\"; filename=\"set.zip\"\r\n"
            "Content-Type: application/zip\r\n\r\n" +
            zip + "\r\n--" + boundary + "--\r\n";
    return request(port, boost::beast::http::verb::post, "/api/sets", "multipart/form-data; boundary=" + boundary,
                   body);
}

// The set once the checker is done with it.
json checked(std::uint16_t port, std::int64_t id) {
    // The checker works in the background, so the set is asked for until its status moves on. The
    // steady clock keeps the limit right even if the system's time is changed meanwhile.
    const auto until = std::chrono::steady_clock::now() + 60s;
    json set;
    do {
        set = get(port, "/api/sets/" + std::to_string(id)).value();
        // An answer without a status, such as the error for an unknown set, also ends the wait and
        // is returned as it is.
        if (set.value("status", "") != "checking") {
            return set;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    // Out of time: the last answer still says "checking", so the caller's expectation fails with
    // it instead of the test hanging.
    return set;
}

// --- the two databases ------------------------------------------------------

// Runs `command` (as the postgres user when this is root, which PostgreSQL
// refuses to run as) and expects it to succeed.
void run(const std::string& command) {
    // The prefix applies to the one command given, so `command` has to be a single program call
    // without shell operators.
    const std::string line = geteuid() == 0 ? "runuser -u postgres -- " + command : command;
    // ASSERT_EQ returns from this function only, which is why it returns void. The caller goes on,
    // with the failure recorded.
    ASSERT_EQ(std::system((line + " >/dev/null 2>&1").c_str()), 0) << line;
}

// One PostgreSQL for the whole suite, on a unix socket in its scratch folder
// and no TCP port; each test has a database of its own in it.
class Postgres {
public:
    // Creates a new cluster in the scratch folder and starts the server on it. The commands that
    // follow may run as another user than the test, so the access to the folder has to be widened
    // first.
    Postgres() : folder_("gallery-postgres") {
        if (geteuid() == 0) {
            // As root the commands run as the postgres user, who could otherwise neither create
            // the data folder nor the socket and the log in a folder that root owns.
            std::filesystem::permissions(folder_.path(), std::filesystem::perms::all);
        }
        const std::string bin = "/usr/lib/postgresql/15/bin/";
        const std::string data = (folder_.path() / "data").string();
        // With trust no password is asked for, and the role is always called postgres, whoever
        // runs the test. Skipping the sync to disk saves time on data that is thrown away.
        run(bin + "initdb --no-sync -A trust -U postgres -D " + data);
        // -k puts the socket into the scratch folder and the empty listen_addresses turns TCP off,
        // so that several test runs cannot collide on a port. -F skips fsync. -w returns only when
        // the server takes connections, which freshDatabase depends on.
        run(bin + "pg_ctl -w -D " + data + " -l " + (folder_.path() / "log").string() + " -o \"-k " +
            folder_.path().string() + " -c listen_addresses= -F\" start");
        started_ = true;
    }
    // Fast mode ends open sessions instead of waiting for them to leave. -w waits for the end of
    // the server, so it no longer uses the data folder when folder_ is destroyed after this body.
    ~Postgres() {
        if (started_) {
            run("/usr/lib/postgresql/15/bin/pg_ctl -w -m fast -D " + (folder_.path() / "data").string() + " stop");
        }
    }
    std::string url(const std::string& database) const {
        // A host that is a path makes libpq look for the unix socket in that folder. The result
        // contains & and ?, so it has to be quoted when it goes through a shell.
        return "postgresql:///" + database + "?host=" + folder_.path().string() + "&user=postgres";
    }
    std::string freshDatabase() {
        // The counter makes the names gallery_1, gallery_2 and so on, so that no test sees the
        // rows of one before it.
        const std::string name = "gallery_" + std::to_string(++databases_);
        // A database can only be created from within another one, so this connects to "postgres",
        // which initdb has made.
        gallery::openDatabase(url("postgres"))->query("CREATE DATABASE " + name);
        return url(name);
    }

private:
    ScratchFolder folder_;
    bool started_ = false;
    int databases_ = 0;
};

// Empty until the first test on PostgreSQL asks for it in SetUp, so a run of the SQLite tests
// alone starts no server. StopPostgres empties it after the last test.
std::unique_ptr<Postgres> postgres;

// A type of its own instead of a plain string, so that PrintTo can print it. The name chooses the
// branch in SetUp and also ends the name of each test.
struct DatabaseKind {
    std::string name;
};
// GoogleTest finds this by the argument's namespace, so it has to stay beside DatabaseKind.
void PrintTo(const DatabaseKind& kind, std::ostream* out) { *out << kind.name; }

// Every test of this fixture runs once for each database kind, with a new folder and an empty
// database each time. `database` goes to the server by start, and the tests open the same one
// directly to look behind its answers.
class GalleryTest : public ::testing::TestWithParam<DatabaseKind> {
protected:
    void SetUp() override {
        if (GetParam().name == "postgresql") {
            if (!postgres) {
                postgres = std::make_unique<Postgres>();
            }
            // The server is shared, but each test gets an empty database in it. Creating one is
            // far quicker than starting a server for each test.
            database = postgres->freshDatabase();
        } else {
            // Any other name means SQLite. The path lies in the test's own folder, which makes the
            // database new for each test.
            database = (folder.path() / "gallery.db").string();
        }
    }

    // Starts a server on the test's database. The process lives as long as the returned object, so
    // a test can end one server and start another on the same rows by means of scopes.
    ServerProcess start(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--database", database});
        // All uploads come from one address, so the limit is raised to 1000 unless the test names
        // its own. Without this, tests with dozens of uploads would be turned away with 429.
        if (std::find(args.begin(), args.end(), "--uploads-per-minute") == args.end()) {
            args.insert(args.end(), {"--uploads-per-minute", "1000"});
        }
        return ServerProcess(args);
    }

    // The rows of every table, to see that a refusal stored nothing.
    std::map<std::string, std::string> counts() {
        const auto db = gallery::openDatabase(database);
        std::map<std::string, std::string> rows;
        // Covers the seven tables named here and not those of records, ratings, reports or the
        // log. The names are joined into the text because a query's parameters can stand for
        // values only.
        for (const char* table : {"makers", "sets", "versions", "files", "version_files", "levels", "jobs"}) {
            // A count comes back as text in an optional, so the map holds strings and two maps
            // compare as a whole.
            rows[table] = db->query(std::string("SELECT COUNT(*) FROM ") + table)[0][0].value_or("?");
        }
        return rows;
    }

    // Holds the SQLite file as well as the scripts, demos and downloads that tests put beside it.
    ScratchFolder folder{"gallery-test"};
    std::string database;
};

// Takes the shipped campaign through the whole path: upload, check, listing, pictures, download,
// and a second upload of the same files. The maker's program run locally on the shipped folder
// gives the expected values, so the gallery is held to what a maker sees on their own machine.
TEST_P(GalleryTest, TheCampaignIsListedWithTheMakersVerdictsAndDownloadsAsTheGameFiles) {
    const auto server = start();
    const auto entries = campaignEntries();
    // In a folder, as the editor zips it, with a file the game never reads.
    std::vector<Entry> zipped;
    for (const auto& entry : entries) {
        zipped.push_back({"campaign/" + entry.name, entry.bytes, true});
    }
    zipped.push_back({"campaign/notes.txt", "drawn on a rainy day", false});
    // The spaces around and within the title are given on purpose: the listing is expected to show
    // it as "The campaign".
    const Answer sent = publish(server.port(), zipOf(zipped), {{"title", "  The   campaign "}});
    ASSERT_EQ(sent.status, 202u) << sent.body;
    const json answer = sent.value();
    EXPECT_EQ(answer["status"], "checking");
    EXPECT_EQ(answer["maker_key"].get<std::string>().size(), 64u);
    // The folder "campaign/" is not part of the name that the answer gives.
    EXPECT_EQ(answer["left_out"], json::array({"\"notes.txt\" is not a file the game reads"}));

    // Nothing about levels or pictures can be asked before this returns, as they come from the
    // check.
    const json set = checked(server.port(), answer["id"]);
    EXPECT_EQ(set["status"], "listed") << set.dump();
    EXPECT_EQ(set["title"], "The campaign");
    std::vector<std::string> verdicts;
    for (const auto& level : set["levels"]) {
        verdicts.push_back(level["verdict_line"]);
    }
    const auto expected = makerVerdicts();
    // The count is checked on its own because two empty lists would be equal: that is what would
    // be compared if the maker's program did not run and the set had no levels.
    EXPECT_EQ(expected.size(), 14u);
    EXPECT_EQ(verdicts, expected);

    // Each level's picture is the maker's render of it, byte for byte.
    const std::string id_text = std::to_string(answer["id"].get<int>());
    // The first and the last level stand for all 14, and they also cover both forms of the file
    // name.
    for (const int number : {1, 14}) {
        SCOPED_TRACE(number);
        // One digit is filled up with a zero: 1 gives LEVEL01.LEV and 14 gives LEVEL14.LEV.
        const std::string name = (number < 10 ? "LEVEL0" : "LEVEL") + std::to_string(number) + ".LEV";
        const std::filesystem::path rendered = folder.path() / (name + ".png");
        ASSERT_EQ(std::system((std::string(QUENDRAFEL_MAKER) + " render " + QUENDRAFEL_GAME_DATA + "/" + name + " " +
                               rendered.string())
                                  .c_str()),
                  0);
        // Levels are numbered from 1 in the paths and from 0 in the array.
        EXPECT_EQ(set["levels"][number - 1].value("picture", ""),
                  "/api/sets/" + id_text + "/levels/" + std::to_string(number) + ".png");
        const Answer picture =
            get(server.port(), "/api/sets/" + id_text + "/levels/" + std::to_string(number) + ".png");
        EXPECT_EQ(picture.status, 200u);
        // Compared within EXPECT_TRUE so that a failure prints one sentence and not two pictures'
        // worth of bytes.
        EXPECT_TRUE(picture.body == readWhole(rendered)) << "the pictures differ";
    }
    // One past the campaign's 14 levels.
    EXPECT_EQ(get(server.port(), "/api/sets/" + id_text + "/levels/15.png").status, 404u);

    // The key is kept hashed: nowhere in the database in the clear.
    const auto db = gallery::openDatabase(database);
    // The key as the maker got it is looked up in the hash column. A match would mean that it was
    // stored unchanged.
    EXPECT_TRUE(
        db->query("SELECT id FROM makers WHERE key_hash = $1", {answer["maker_key"].get<std::string>()}).empty());

    const Answer zip = get(server.port(), "/api/sets/" + std::to_string(answer["id"].get<int>()) + "/files.zip");
    ASSERT_EQ(zip.status, 200u);
    std::map<std::string, std::string> files;
    // readZip hands each file to the callback. Gathered by path, the files can be compared
    // whatever their order in the zip.
    const auto read = maker::readZip(zip.body, [&files](maker::ZipFile&& file) { files[file.path] = file.bytes; });
    EXPECT_EQ(read.error, "");
    std::map<std::string, std::string> shipped;
    for (const auto& entry : entries) {
        shipped[entry.name] = entry.bytes;
    }
    // Equality here also shows that the folder prefix and notes.txt are gone, since neither is in
    // `shipped`.
    EXPECT_EQ(files, shipped);

    // The same files again are the same set, stored once.
    const auto before = counts();
    // Another title with the same bytes is still refused: what makes two uploads the same is their
    // files, and the answer points to the set that has them.
    const Answer again = publish(server.port(), zipOf(zipped), {{"title", "Again"}});
    EXPECT_EQ(again.status, 409u);
    EXPECT_EQ(again.value()["id"], answer["id"]);
    EXPECT_EQ(counts(), before);
}

// A level or sprite file longer than the game reads is kept as far as the
// game reads it, and a file the game never opens is left out and named: the
// download is the campaign's own files.
TEST_P(GalleryTest, OnlyWhatTheGameReadsIsKept) {
    const auto server = start();
    const auto entries = campaignEntries();
    // The plain entries are kept beside the padded ones, as the expected content of the download.
    auto padded = entries;
    int padded_files = 0;
    for (auto& entry : padded) {
        if (entry.name == "LEVEL01.LEV" || entry.name == "OBJ.SPR") {
            // A hundred bytes beyond the end. The download must lack them, so the comparison at
            // the end fails if either file is stored at full length.
            entry.bytes += std::string(100, 'x');
            ++padded_files;
        }
    }
    // Should one of the two files ever be renamed, the loop would pad less than it claims and the
    // test would show less without failing. This stops it.
    ASSERT_EQ(padded_files, 2);
    padded.push_back({"NOTES.TXT", "made on a rainy day"});
    const Answer sent = publish(server.port(), zipOf(padded));
    ASSERT_EQ(sent.status, 202u) << sent.body;
    EXPECT_EQ(sent.value()["left_out"], json::array({"\"NOTES.TXT\" is not a file the game reads"}));
    ASSERT_EQ(checked(server.port(), sent.value()["id"])["status"], "listed");
    std::map<std::string, std::string> files;
    const auto read = maker::readZip(
        get(server.port(), "/api/sets/" + std::to_string(sent.value().value("id", 0)) + "/files.zip").body,
        [&files](maker::ZipFile&& file) { files[file.path] = file.bytes; });
    // A download that is no readable zip would leave `files` empty, and this says why before the
    // maps are compared.
    EXPECT_EQ(read.error, "");
    std::map<std::string, std::string> shipped;
    for (const auto& entry : entries) {
        shipped[entry.name] = entry.bytes;
    }
    EXPECT_EQ(files, shipped);
}

// What a program printed and how it ended.
struct Ran {
    // Stays -1 when the program could not be started or did not end by itself.
    int status = -1;
    std::string output;
};
// Runs a command through the shell and gathers what it prints. Errors are mixed into the output,
// so a failing test can show both, and messages on either stream can be compared.
Ran runProgram(const std::string& command) {
    Ran ran;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return ran;
    }
    char buffer[4096];
    // Reads raw chunks and not lines, so zero bytes or a missing last line break lose nothing.
    // fread gives 0 at the end of the output, when the program has closed it.
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        ran.output.append(buffer, got);
    }
    // pclose waits for the program, so its files are complete when this function returns. It gives
    // a wait status, from which the exit code still has to be taken.
    const int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// Compares the tour that the server's checker recorded with the one the maker's program records
// locally, then replays the server's tour on the files the gallery hands out. This holds only as
// long as planning the same levels gives the same demo each time.
TEST_P(GalleryTest, TheCampaignsTourIsTheMakersDemoAndReplaysAsRecordedOnTheDownloadedFiles) {
    const auto server = start();
    const Answer sent = publish(server.port(), zipOf(campaignEntries()));
    ASSERT_EQ(sent.status, 202u) << sent.body;
    const std::string set = "/api/sets/" + std::to_string(sent.value()["id"].get<int>());
    const json checked_set = checked(server.port(), sent.value()["id"]);
    ASSERT_EQ(checked_set["status"], "listed") << checked_set.dump();
    EXPECT_EQ(checked_set.value("tour", ""), set + "/tour.qdm");
    const Answer tour = get(server.port(), set + "/tour.qdm");
    ASSERT_EQ(tour.status, 200u) << tour.body;

    const std::filesystem::path local = folder.path() / "local.qdm";
    // The same check as for the verdicts, with the options that also plan the flights and write
    // them down as a demo.
    const Ran check = runProgram(std::string(QUENDRAFEL_MAKER) + " check --plan --demo " + local.string() + " " +
                                 QUENDRAFEL_GAME_DATA + "/LEV.INI");
    ASSERT_EQ(check.status, 0) << check.output;
    // Byte for byte, which needs both programs to find the same flights and to write them in the
    // same form.
    EXPECT_TRUE(tour.body == readWhole(local)) << "the tours differ";

    // Played again on the set's zip as the gallery hands it out.
    const std::filesystem::path files = folder.path() / "downloaded";
    std::filesystem::create_directory(files);
    // The files are unpacked into a folder of their own, so the replay reads what was downloaded
    // and nothing from the shipped campaign.
    const auto read = maker::readZip(get(server.port(), set + "/files.zip").body, [&files](maker::ZipFile&& file) {
        std::ofstream(files / file.path, std::ios::binary) << file.bytes;
    });
    ASSERT_EQ(read.error, "");
    const std::filesystem::path demo = folder.path() / "gallery.qdm";
    std::ofstream(demo, std::ios::binary) << tour.body;
    const Ran replay =
        runProgram(std::string(QUENDRAFEL_MAKER) + " replay " + demo.string() + " --folder " + files.string());
    EXPECT_EQ(replay.status, 0) << replay.output;
    // The exit status alone does not say how the game ended, so the two lines of the report are
    // looked for as well: a win, and no difference from the recording.
    EXPECT_NE(replay.output.find("end: victory"), std::string::npos) << replay.output;
    EXPECT_NE(replay.output.find("replay: as recorded"), std::string::npos) << replay.output;
}

// A checker held until the test lets it go: the tour is not there while the
// set is checked, nor after a check that recorded none.
TEST_P(GalleryTest, ASetWithoutATourAnswersWhy) {
    // The held checker looks for this file. As long as the test has not created it, the set stays
    // in the state "checking".
    const std::filesystem::path go = folder.path() / "go";
    const std::filesystem::path script = folder.path() / "held-checker";
    // Stands in for the checker: it waits for `go` and then prints a report with no levels and no
    // tour.
    std::ofstream(script) << "#!/bin/sh\nwhile [ ! -e '" << go.string()
                          << "' ]; do sleep 0.05; done\nprintf '{\"levels\": []}'\n";
    // The server has to be able to execute the script, and a file written by a stream is not
    // executable.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Without the sandbox, because the script has to see the file `go`, which the test creates
    // outside the folder being checked.
    const auto server = start({"--test-checker", script.string(), "--no-sandbox"});
    const Answer sent = publish(server.port(), zipOf(campaignEntries()));
    ASSERT_EQ(sent.status, 202u) << sent.body;
    const std::string set = "/api/sets/" + std::to_string(sent.value()["id"].get<int>());
    // The checker is still held here, so this answer does not depend on how fast the machine is.
    const Answer checking = get(server.port(), set + "/tour.qdm");
    EXPECT_EQ(checking.status, 404u);
    EXPECT_EQ(checking.value()["reason"], "the set is still being checked: its tour comes with the check");
    // Lets the checker go. It must come after the questions about the set being checked.
    std::ofstream(go) << "";
    // The default "none" shows that the field is absent and not merely empty.
    EXPECT_EQ(checked(server.port(), sent.value()["id"]).value("tour", "none"), "none");
    const Answer none = get(server.port(), set + "/tour.qdm");
    EXPECT_EQ(none.status, 404u);
    EXPECT_EQ(none.value()["reason"], "the checker recorded no tour of this set");
    EXPECT_EQ(get(server.port(), "/api/sets/999/tour.qdm").status, 404u);
}

// Sends one bad archive after another and looks for the status and a piece of the reason. The
// refusals come with the answer to the upload, so no check has to be awaited, and the row counts
// before and after show that none of them left a trace.
TEST_P(GalleryTest, UploadsThatAreNotAGameFolderAreRefusedWithTheirReasonAndStoreNothing) {
    const auto server = start();
    const std::string list = "A.LEV\r\n";
    // A level's full size: 30 columns of 18 cells, one byte each, here all empty.
    const std::string level(540, '\0');
    // Most cases include this level list, so that the fault under test is the only thing wrong
    // with the upload.
    const Entry lev_ini{"LEV.INI", list};
    std::vector<Entry> many{lev_ini};
    // With the level list that makes 302 files, over the bound of 300.
    for (int i = 0; i < 301; ++i) {
        many.push_back({"F" + std::to_string(i), "x"});
    }
    std::vector<Entry> thousand{lev_ini};
    // The archive holds 1,001 entries, and the empty files add nothing to the total size. The
    // reason stays the number of files.
    for (int i = 0; i < 1'000; ++i) {
        thousand.push_back({"F" + std::to_string(i), ""});
    }
    // Each file within the bound of one, all of them beyond the bound of the whole.
    std::vector<Entry> heavy{lev_ini};
    // 20 files of 60 KiB are 1200 KiB, beyond the 1 MiB for all of them together. As zeros they
    // deflate to very little, so the zip itself stays below the 256 KiB at which an upload is
    // refused for its size.
    for (int i = 0; i < 20; ++i) {
        heavy.push_back({"H" + std::to_string(i), std::string(60 * 1024, '\0'), true});
    }
    std::string names;
    // The bound is included, so this makes 111 names, L0 to L110, one more than allowed.
    for (int i = 0; i <= 110; ++i) {
        names += "L" + std::to_string(i) + ".LEV\r\n";
    }
    // `reason` is a piece of the message, so that the wording around it and the names of files in
    // it may change.
    const struct {
        const char* what;
        std::string zip;
        unsigned status;
        std::string reason;
    } cases[] = {
        {"no zip", "just some words", 422, "it is not a zip file that can be read"},
        {"larger than 256 KiB", std::string(256 * 1024 + 1, 'x'), 413, "larger than 256 KiB"},
        {"a zip bomb: a file far larger than any of the game's",
         zipOf({lev_ini, {"A.LEV", std::string(50 << 20, '\0'), true}}), 422,
         "far larger than any file the game reads"},
        {"a zip bomb that lies about its size",
         zipOf({lev_ini, {"A.LEV", std::string(10 << 20, '\0'), true, 0, 0100644, 540}}), 422,
         "inflates to more than the 540 bytes"},
        {"too many files", zipOf(many), 422, "more than 300 files"},
        {"1,001 entries", zipOf(thousand), 422, "more than 300 files"},
        {"an oversized sprite, stored", zipOf({lev_ini, {"OBJ.SPR", std::string(70 * 1024, 'x')}}), 422,
         "far larger than any file the game reads"},
        {"an oversized level list", zipOf({{"LEV.INI", std::string(70 * 1024, ' ')}}), 422,
         "far larger than any file the game reads"},
        {"oversized files together", zipOf(heavy), 422, "its files add up to more than 1 MiB"},
        {"../", zipOf({lev_ini, {"../A.LEV", level}}), 422, "would lie outside the folder"},
        {"an absolute name", zipOf({lev_ini, {"/etc/A.LEV", level}}), 422, "would lie outside the folder"},
        {"a drive letter", zipOf({lev_ini, {"C:x", level}}), 422, "would lie outside the folder"},
        {"a backslash climbing out", zipOf({lev_ini, {"..\\A.LEV", level}}), 422, "would lie outside the folder"},
        {"names that differ in case", zipOf({lev_ini, {"A.LEV", level}, {"a.lev", level}}), 422, "differ only in case"},
        {"a link", zipOf({lev_ini, {"A.LEV", "/etc/passwd", false, 0, 0120777}}), 422, "is a symbolic link"},
        {"an encrypted entry", zipOf({lev_ini, {"A.LEV", level, false, 1}}), 422, "is encrypted"},
        {"no level list", zipOf({{"A.LEV", level}}), 422, "holds no LEV.INI"},
        {"111 names", zipOf({{"LEV.INI", names}}), 422, "more than 110 names"},
    };
    const auto before = counts();
    for (const auto& fault : cases) {
        // Names the case in the message when one of the expectations below fails.
        SCOPED_TRACE(fault.what);
        const Answer answer = publish(server.port(), fault.zip);
        EXPECT_EQ(answer.status, fault.status) << answer.body;
        // An answer without a reason gives an empty string here, in which no fragment is found, so
        // the case fails with the body shown.
        EXPECT_NE(answer.value().value("reason", "").find(fault.reason), std::string::npos) << answer.body;
    }
    EXPECT_EQ(counts(), before);
}

// One valid zip goes up with one bad text field at a time. The text is refused with 400, where a
// bad archive gets 422, and a single refusal stores nothing.
TEST_P(GalleryTest, TitlesAndNamesAreCleanedAndBounded) {
    const auto server = start();
    const std::string zip = zipOf(campaignEntries());
    const struct {
        std::string field;
        std::string value;
        std::string reason;
    } cases[] = {
        {"title", "", "the title is empty"},
        {"title", std::string(81, 'a'), "the title is longer than 80 characters"},
        {"title", "evil\xE2\x80\xAEtxt.exe", "bidirectional"},
        {"maker", "a\x07", "control character"},
        {"maker", "\xC0\xAF", "not valid UTF-8"},
        {"licence", "all mine", "the licence is one of"},
        {"description", std::string(1001, 'a'), "the description is longer than 1000 characters"},
        {"description", "line one\n\x1B[2Jline two", "control character"},
        {"description", "see \xE2\x81\xA6here", "bidirectional"},
    };
    const auto before = counts();
    for (const auto& fault : cases) {
        SCOPED_TRACE(fault.field + ": " + fault.value);
        // Only the named field is replaced, and publish fills in an acceptable title and maker for
        // the others. An empty title is passed on as given, since the key exists.
        const Answer answer = publish(server.port(), zip, {{fault.field, fault.value}});
        EXPECT_EQ(answer.status, 400u) << answer.body;
        EXPECT_NE(answer.value().value("reason", "").find(fault.reason), std::string::npos) << answer.body;
    }
    EXPECT_EQ(counts(), before);
    // Eighty characters of two bytes each are within the bound.
    std::string umlauts;
    for (int i = 0; i < 80; ++i) {
        // The letter ü, two bytes in UTF-8, so the title has 160 bytes but 80 characters. A bound
        // that counted bytes would refuse it.
        umlauts += "\xC3\xBC";
    }
    // The zip that went along with each refused text is accepted here. So the texts were the
    // reason for the refusals, and none of them had stored the files, or this would be answered as
    // a repeat.
    EXPECT_EQ(publish(server.port(), zip, {{"title", umlauts}}).status, 202u);
}

// Look-alike letters are kept as the letters they show, so that a title
// cannot pass for another in the listing or dodge a search; the bound counts
// what is kept.
TEST(CleanField, KeepsTheCompatibilityFormOfTheLetters) {
    // 41 characters are given, within the bound of 80. Each ligature becomes the two letters f and
    // i, which makes 82, so the refusal shows that the count is taken after the letters are
    // replaced.
    std::string ligatures;
    for (int i = 0; i < 41; ++i) {
        ligatures += "\xEF\xAC\x81";
    }
    // An empty `reason` marks a text that must be accepted, and then `kept` is what remains of it.
    // For a refused text `kept` is not looked at.
    const struct {
        std::string given;
        std::string kept;
        std::string reason;
    } cases[] = {
        {"\xEF\xBC\xB1\xEF\xBD\x95\xEF\xBD\x85\xEF\xBD\x8E", "Quen", ""},  // full-width letters
        {"\xEF\xAC\x81"
         "eld",
         "field", ""},                             // the fi ligature
        {"Mu\xCC\x88hle", "M\xC3\xBChle", ""},     // u and a combining diaeresis
        {"\xE2\x85\xA8 Welten", "IX Welten", ""},  // the Roman numeral nine
        {std::string(3, ' ') + "\xE3\x80\x80"
                               "ab\xE2\x80\x83 c",
         "ab c", ""},                                  // ideographic and em spaces
        {ligatures, "", "longer than 80 characters"},  // 82 letters
        {"\xED\xA0\x80", "", "not valid UTF-8"},       // a surrogate
    };
    for (const auto& field : cases) {
        SCOPED_TRACE(field.given);
        // Called directly, without a server or a database, which is why this is a plain TEST and
        // runs once.
        const gallery::CleanText clean = gallery::cleanField(field.given, "the title", 80);
        if (field.reason.empty()) {
            EXPECT_EQ(clean.reason, "");
            EXPECT_EQ(clean.text, field.kept);
        } else {
            EXPECT_NE(clean.reason.find(field.reason), std::string::npos) << clean.reason;
        }
    }
}

// A description is paragraphs: its line breaks stay, in one form, and
// nothing else that a line holds changes from a title's rules.
TEST(CleanLines, KeepsLineBreaksAsOneFormAndAtMostOneEmptyLine) {
    // Each case must be accepted, so the table needs no reasons. All kept texts are shorter than
    // the bound of 40.
    const struct {
        std::string given;
        std::string kept;
    } cases[] = {
        {"", ""},
        {" \r\n\n", ""},
        {"Two caves.\r\nMind  the\tstones.", "Two caves.\nMind the stones."},
        {"old Mac\rlines", "old Mac\nlines"},
        {"\n\nfirst  \n\n\n\n  second\n\n", "first\n\nsecond"},
        {"\xEF\xBC\xB1 \xE2\x80\x83\n\xEF\xAC\x81", "Q\nfi"},
    };
    for (const auto& field : cases) {
        SCOPED_TRACE(field.given);
        const gallery::CleanText clean = gallery::cleanLines(field.given, "the description", 40);
        EXPECT_EQ(clean.reason, "");
        EXPECT_EQ(clean.text, field.kept);
    }
    // Line breaks count towards the bound.
    EXPECT_EQ(gallery::cleanLines("a\nb\nc", "the description", 4).reason,
              "the description is longer than 4 characters");
    // Three letters and two line breaks are five characters: one too many for 4, just right for 5.
    EXPECT_EQ(gallery::cleanLines("a\nb\nc", "the description", 5).reason, "");
}

// Publishes a good set and one whose first level cannot be played, then looks at what the listing,
// the searches and the download show of each.
TEST_P(GalleryTest, ARefusedLevelNamesItsVerdictAndTheListingShowsOnlyListedSets) {
    const auto server = start();
    auto entries = campaignEntries();
    const Answer good = publish(server.port(), zipOf(entries), {{"title", "Fine flights"}, {"maker", "Ada"}});
    ASSERT_EQ(good.status, 202u) << good.body;
    // A first level of nothing but empty cells: no start, no flag.
    for (auto& entry : entries) {
        if (entry.name == "LEV.INI") {
            // The list is cut to the one level that is emptied below, so the reason can only be
            // about level 1.
            entry.bytes = "LEVEL01.LEV\r\n";
        }
        if (entry.name == "LEVEL01.LEV") {
            entry.bytes = std::string(540, '\0');
        }
    }
    const Answer bad = publish(server.port(), zipOf(entries), {{"title", "Nothing to take"}, {"maker", "Bob"}});
    ASSERT_EQ(bad.status, 202u) << bad.body;
    const json refused = checked(server.port(), bad.value()["id"]);
    EXPECT_EQ(refused["status"], "refused") << refused.dump();
    EXPECT_NE(refused.value("reason", "").find("level 1 \"LEVEL01.LEV\": "), std::string::npos) << refused.dump();
    // Both checks have ended from here on, so the listing no longer changes while it is being
    // searched.
    EXPECT_EQ(checked(server.port(), good.value()["id"])["status"], "listed");

    const auto titles = [&](const std::string& query) {
        std::vector<std::string> found;
        const Answer listing = get(server.port(), "/api/sets" + query);
        EXPECT_EQ(listing.status, 200u) << listing.body;
        // The copy is needed: value() returns a temporary, and a loop straight over its "sets"
        // would read from an object that is already gone.
        const json sets = listing.value()["sets"];
        for (const auto& set : sets) {
            found.push_back(set["title"]);
        }
        return found;
    };
    EXPECT_EQ(titles(""), std::vector<std::string>{"Fine flights"});
    // The search does not tell capital letters from small ones.
    EXPECT_EQ(titles("?title=FINE"), std::vector<std::string>{"Fine flights"});
    EXPECT_EQ(titles("?maker=ada&sort=played"), std::vector<std::string>{"Fine flights"});
    // %25 is the percent sign in a URL. In an SQL LIKE pattern it would match every title, so an
    // empty result shows that it is taken literally.
    EXPECT_TRUE(titles("?title=%25").empty());  // a % is a letter, not a pattern
    // Bob's set was refused, so neither the listing nor a search by his name shows it.
    EXPECT_TRUE(titles("?maker=Bob").empty());
    EXPECT_EQ(get(server.port(), "/api/sets?sort=best").status, 400u);
    EXPECT_EQ(get(server.port(), "/api/sets/999").status, 404u);
    // A refused set cannot be downloaded even by someone who knows its id.
    EXPECT_EQ(get(server.port(), "/api/sets/" + std::to_string(bad.value()["id"].get<int>()) + "/files.zip").status,
              404u);
}

// A level whose only flag lies within stones `depth` deep: one costs a life
// to fly through, six are more than player 1 can have.
std::string boxedLevel(int depth = 6) {
    // Builds a level with the start near one corner and a flag in the middle of a square of
    // stones. The depth must be at most 8, or the square leaves the 18 rows and its stones land in
    // the neighbouring column.
    std::string level(540, '\0');
    // Cells are stored column by column, with columns and rows counted from 1. The flag's cell
    // (20, 10) is at 19 * 18 + 9 = 351.
    const auto cell = [&level](int column, int row) -> char& { return level[(column - 1) * 18 + (row - 1)]; };
    // The start cell, well away from the stones at either depth in use.
    cell(2, 2) = 5;
    // A depth of 6 covers columns 14 to 26 and rows 4 to 16. With a depth of 1 it is a single ring
    // of stones around the flag.
    for (int column = 20 - depth; column <= 20 + depth; ++column) {
        for (int row = 10 - depth; row <= 10 + depth; ++row) {
            cell(column, row) = 1;
        }
    }
    // Set after the stones, because the square covers this cell too.
    cell(20, 10) = 2;
    return level;
}

// The same boxed level is refused as an ordinary set and listed as a puzzle. A level on which the
// game stops is refused even as a puzzle, so the puzzle mark excuses levels that cannot be won and
// nothing else.
TEST_P(GalleryTest, APuzzleIsListedWithLevelsThatCannotBeWonAndOtherwiseTheirVerdictsRefuseIt) {
    const auto server = start();
    auto sprites = campaignEntries();
    // Only the campaign's sprites are kept. Each set adds its own list and levels to them.
    std::erase_if(sprites, [](const Entry& entry) { return entry.name.find(".SPR") == std::string::npos; });
    // Each with a pixel of its own, so that none is the content of another.
    const auto set = [&](const std::string& list, char pixel) {
        auto entries = sprites;
        // Writes the mark into the first byte of the first sprite. Without it the second upload
        // would have the same files as the first and be answered as a repeat.
        entries[0].bytes[0] = pixel;
        entries.push_back({"LEV.INI", list});
        entries.push_back({"BOXED.LEV", boxedLevel()});
        entries.push_back({"EMPTY.LEV", std::string(540, '\0')});
        return zipOf(entries);
    };
    const std::string not_completable = "not completable by player 1 alone";
    // `reason` is compared in full here: every level that fails is named, in the order of the
    // list, with a semicolon between them.
    const struct {
        const char* what;
        std::string zip;
        std::string puzzle;
        std::string status;
        std::string reason;
    } cases[] = {
        {"two levels that cannot be won", set("BOXED.LEV\r\nBOXED.LEV\r\n", 1), "0", "refused",
         "level 1 \"BOXED.LEV\": " + not_completable + "; level 2 \"BOXED.LEV\": " + not_completable},
        {"the same as a puzzle", set("BOXED.LEV\r\nBOXED.LEV\r\n", 2), "1", "listed", ""},
        {"a puzzle on which the game stops", set("EMPTY.LEV\r\n", 3), "1", "refused",
         "level 1 \"EMPTY.LEV\": the game stops here"},
    };
    // In the order of the cases, so ids[1] is the puzzle that gets listed.
    std::vector<std::int64_t> ids;
    for (const auto& upload : cases) {
        SCOPED_TRACE(upload.what);
        const Answer sent = publish(server.port(), upload.zip, {{"title", upload.what}, {"puzzle", upload.puzzle}});
        ASSERT_EQ(sent.status, 202u) << sent.body;
        const json answer = checked(server.port(), sent.value()["id"]);
        EXPECT_EQ(answer["status"], upload.status) << answer.dump();
        EXPECT_EQ(answer.value("reason", ""), upload.reason);
        // The mark is kept on refused sets as well.
        EXPECT_EQ(answer["puzzle"], upload.puzzle == "1");
        ids.push_back(sent.value()["id"]);
    }
    const json listing = get(server.port(), "/api/sets").value()["sets"];
    // Two of the three uploads were refused, and only the puzzle is left to list.
    ASSERT_EQ(listing.size(), 1u) << listing.dump();
    EXPECT_EQ(listing[0]["id"], ids[1]);
    EXPECT_EQ(listing[0]["puzzle"], true);
    // A listed puzzle still shows the true verdict on its levels. The mark changes what the
    // verdict leads to and not the verdict.
    EXPECT_EQ(listing[0]["levels"][1]["verdict"], not_completable);
    EXPECT_EQ(listing[0]["levels"][1]["passes"], false);
    // The field takes 0 or 1, not words.
    EXPECT_EQ(publish(server.port(), set("BOXED.LEV\r\n", 4), {{"puzzle", "yes"}}).status, 400u);
}

// Lists three sets that differ in verdict, plays and rating, in such a way that each order gives a
// different row of ids. Then it tries the filters and searches, alone and together.
TEST_P(GalleryTest, TheListingSortsByNewestPlaysAndRatingFiltersByVerdictAndSearchesTitlesAndMakers) {
    const auto server = start();
    auto sprites = campaignEntries();
    std::erase_if(sprites, [](const Entry& entry) { return entry.name.find(".SPR") == std::string::npos; });
    const std::string first_level = readWhole(std::string(QUENDRAFEL_GAME_DATA) + "/LEVEL01.LEV");
    // The levels are chosen for their verdicts: one that costs no life, one that costs a single
    // life, and one that cannot be won and therefore goes up as a puzzle.
    const struct {
        std::string title;
        std::string maker;
        std::string level;
        std::string puzzle;
    } uploads[] = {
        {"Caves", "Ada", first_level, "0"},
        {"Stone walls", "Bob", boxedLevel(1), "0"},
        {"Riddle of Ada", "Cy", boxedLevel(6), "1"},
    };
    std::vector<std::int64_t> ids;
    for (const auto& upload : uploads) {
        auto entries = sprites;
        entries.push_back({"LEV.INI", "ONE.LEV\r\n"});
        entries.push_back({"ONE.LEV", upload.level});
        const Answer sent = publish(server.port(), zipOf(entries),
                                    {{"title", upload.title}, {"maker", upload.maker}, {"puzzle", upload.puzzle}});
        ASSERT_EQ(sent.status, 202u) << sent.body;
        ids.push_back(sent.value()["id"]);
        // Each set is listed before the next is sent, so the order of sending and of listing is
        // the same. The cases with the newest first depend on it.
        ASSERT_EQ(checked(server.port(), ids.back())["status"], "listed");
    }
    const std::int64_t caves = ids[0], walls = ids[1], riddle = ids[2];

    // Plays: one counted per address and set; another address counts again.
    const auto play = [&](std::int64_t id, const std::string& from) {
        return request(server.port(), boost::beast::http::verb::post, "/api/sets/" + std::to_string(id) + "/plays", "",
                       "", from);
    };
    const Answer counted = play(walls, "127.0.0.1");
    EXPECT_EQ(counted.status, 200u) << counted.body;
    EXPECT_EQ(counted.value()["plays"], 1);
    // The second play from the same address is turned away, and the next line shows that it was
    // not counted: another address brings the number to 2 and not to 3.
    EXPECT_EQ(play(walls, "127.0.0.1").status, 429u);
    EXPECT_EQ(play(walls, "127.0.0.2").value()["plays"], 2);
    EXPECT_EQ(play(caves, "127.0.0.1").value()["plays"], 1);
    EXPECT_EQ(play(999, "127.0.0.1").status, 404u);

    // Ratings as players leave them: the riddle 5, the caves 4 and 2.
    {
        // Written straight into the table, since the server takes a rating only along with a
        // verified record. The block closes this connection again before the listing is read.
        const auto db = gallery::openDatabase(database);
        // The caves come to (4 + 2) / 2 = 3.0, the riddle to 5.0, and the walls have no rating.
        for (const auto& [id, stars] : {std::pair{riddle, 5}, {caves, 4}, {caves, 2}}) {
            db->query("INSERT INTO ratings (set_id, stars, created_at) VALUES ($1, $2, 0)", {id, std::int64_t{stars}});
        }
    }

    // Gives the ids in the order of the listing, so that the cases check the sorting as well as
    // the choice.
    const auto listed = [&](const std::string& query) {
        std::vector<std::int64_t> found;
        const Answer listing = get(server.port(), "/api/sets" + query);
        EXPECT_EQ(listing.status, 200u) << listing.body;
        const json sets = listing.value()["sets"];
        for (const auto& set : sets) {
            found.push_back(set["id"]);
        }
        return found;
    };
    using Ids = std::vector<std::int64_t>;
    // By plays the walls have 2, the caves 1 and the riddle 0. By rating a set without one comes
    // last. Several conditions in one query must all hold, as for the caves, which alone are both
    // Ada's and completable.
    const struct {
        std::string query;
        Ids ids;
    } cases[] = {
        {"", {riddle, walls, caves}},
        {"?sort=newest", {riddle, walls, caves}},
        {"?sort=plays", {walls, caves, riddle}},
        {"?sort=rating", {riddle, caves, walls}},
        {"?verdict=completable", {walls, caves}},
        {"?verdict=no-lives-lost", {caves}},
        {"?verdict=puzzle", {riddle}},
        {"?q=ADA", {riddle, caves}},  // a title and a maker
        {"?q=ada&verdict=completable&sort=rating", {caves}},
        {"?q=stone&title=walls&maker=bob", {walls}},
        {"?q=nobody", {}},
        {"?q=%EF%BC%A1da", {riddle, caves}},  // a full-width A is searched as the A it shows
    };
    for (const auto& listing : cases) {
        SCOPED_TRACE(listing.query);
        EXPECT_EQ(listed(listing.query), listing.ids);
    }
    // An unknown filter or order, a control character and an overlong title are refused with 400.
    // They are not treated as a search that finds nothing.
    for (const std::string& bad :
         std::vector<std::string>{"?verdict=easy", "?sort=best", "?q=%07", "?title=" + std::string(201, 'a')}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(get(server.port(), "/api/sets" + bad).status, 400u);
    }

    const json shown = get(server.port(), "/api/sets/" + std::to_string(caves)).value();
    EXPECT_EQ(shown["plays"], 1);
    EXPECT_EQ(shown["rating"], 3.0);
    EXPECT_EQ(shown["ratings"], 2);
    EXPECT_EQ(shown["completable"], true);
    const json walled = get(server.port(), "/api/sets/" + std::to_string(walls)).value();
    // No rating is shown as null and not as 0, which would look like a very bad one.
    EXPECT_EQ(walled["rating"], nullptr);
    // The ring of stones around the flag is one cell deep, and flying through it costs exactly
    // that life.
    EXPECT_EQ(walled["levels"][0]["verdict_line"], "completable at the cost of 1 life");
    EXPECT_EQ(walled["levels"][0]["lives"], 1);
    EXPECT_EQ(get(server.port(), "/api/sets/" + std::to_string(riddle)).value()["completable"], false);
}

// More sets than a page holds: every one is found, once, page by page, in
// the listing's order, and the last page says no other follows.
TEST_P(GalleryTest, TheListingIsReadPageByPageToItsLastSet) {
    const auto server = start();
    auto entries = campaignEntries();
    std::erase_if(entries, [](const Entry& entry) { return entry.name.find(".SPR") == std::string::npos; });
    entries.push_back({"LEV.INI", "ONE.LEV\r\n"});
    entries.push_back({"ONE.LEV", readWhole(std::string(QUENDRAFEL_GAME_DATA) + "/LEVEL01.LEV")});
    // One full page of 50 and three more sets, so the last page is neither full nor empty.
    constexpr int kSets = 53;
    std::vector<std::int64_t> newest_first;
    for (int i = 0; i < kSets; ++i) {
        // Flips one bit in byte i of the first sprite and leaves the earlier flips in place. After
        // the third upload bytes 0 to 2 are changed, so no two uploads have the same content.
        entries.front().bytes[static_cast<std::size_t>(i)] ^= 1;  // new content each time
        const Answer sent = publish(server.port(), zipOf(entries), {{"title", "Page " + std::to_string(i)}});
        ASSERT_EQ(sent.status, 202u) << sent.body;
        // Put in front each time, which gives the order the listing is expected to have.
        newest_first.insert(newest_first.begin(), sent.value()["id"].get<std::int64_t>());
    }
    // Sets are listed only after their check, so all 53 have to be done before the pages are
    // counted.
    for (const std::int64_t id : newest_first) {
        ASSERT_EQ(checked(server.port(), id)["status"], "listed");
    }
    // From offset 2 the page ends at 52 and one set remains, so it names 52 as the next. From
    // offset 3 it ends exactly at 53 and names none. An offset of 53 is allowed and gives an empty
    // page.
    const struct {
        std::string query;
        std::size_t from;   // the page holds newest_first from here
        std::size_t count;  // this many
        std::optional<int> next;
    } pages[] = {
        {"", 0, 50, 50},
        {"?offset=0", 0, 50, 50},
        {"?offset=50", 50, 3, std::nullopt},
        {"?offset=2", 2, 50, 52},
        {"?sort=newest&offset=3", 3, 50, std::nullopt},
        {"?offset=53", 53, 0, std::nullopt},
        {"?q=page&offset=52", 52, 1, std::nullopt},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.query);
        const json listing = get(server.port(), "/api/sets" + page.query).value();
        std::vector<std::int64_t> ids;
        for (const auto& set : listing["sets"]) {
            ids.push_back(set["id"]);
        }
        EXPECT_EQ(
            ids, std::vector<std::int64_t>(newest_first.begin() + static_cast<std::ptrdiff_t>(page.from),
                                           newest_first.begin() + static_cast<std::ptrdiff_t>(page.from + page.count)));
        // On the last page the field is absent, not null or zero. A reader goes on for as long as
        // it is there.
        EXPECT_EQ(listing.contains("next_offset"), page.next.has_value()) << listing.dump().substr(0, 200);
        if (page.next) {
            EXPECT_EQ(listing.value("next_offset", -1), *page.next);
        }
    }
    // None of these is a plain whole number from 0 up. 1e3 would slip through a reader that stops
    // at the first letter or takes fractions.
    for (const char* bad : {"?offset=-1", "?offset=x", "?offset=1e3"}) {
        SCOPED_TRACE(bad);
        const Answer answer = get(server.port(), std::string("/api/sets") + bad);
        EXPECT_EQ(answer.status, 400u);
        EXPECT_EQ(answer.value().value("reason", ""), "offset is a whole number of sets, 0 or more");
    }
}

// Two servers on one database, four workers each, and uploads to both as
// fast as they take them: every version is checked by one worker, once.
TEST_P(GalleryTest, ManyUploadsToTwoServersOfSeveralWorkersAreEachCheckedOnce) {
    // Receives one line per run of the checker, whichever of the two servers started it.
    const std::filesystem::path log = folder.path() / "checked";
    const std::filesystem::path script = folder.path() / "logging-checker";
    // The second argument is the folder with the set's files. The script first appends a checksum
    // over them to the log and then becomes the real checker, so the sets are judged as usual.
    std::ofstream(script) << "#!/bin/sh\nsha256sum \"$2\"/* | sha256sum >> '" << log.string() << "'\nexec "
                          << QUENDRAFEL_SERVER << " check-folder \"$2\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The log lies outside the folder being checked, so the script runs without the sandbox to be
    // able to write to it.
    const std::vector<std::string> args = {"--test-checker", script.string(), "--no-sandbox", "--check-workers", "4"};
    const auto first = start(args);
    // Both servers get the same database and therefore take their work from the same jobs table.
    const auto second = start(args);
    auto entries = campaignEntries();
    std::erase_if(entries, [](const Entry& entry) { return entry.name.find(".SPR") == std::string::npos; });
    entries.push_back({"LEV.INI", "LEVEL01.LEV\r\n"});
    entries.push_back({"LEVEL01.LEV", readWhole(std::string(QUENDRAFEL_GAME_DATA) + "/LEVEL01.LEV")});
    constexpr int kUploads = 40;
    std::vector<std::int64_t> ids;
    for (int i = 0; i < kUploads; ++i) {
        // The first byte of the first sprite is the number of the upload, which makes 40 different
        // contents.
        entries[0].bytes[0] = static_cast<char>(i);
        // Even numbers go to the first server, odd ones to the second.
        const Answer sent = publish((i % 2 == 0 ? first : second).port(), zipOf(entries));
        ASSERT_EQ(sent.status, 202u) << sent.body;
        ids.push_back(sent.value()["id"]);
    }
    for (const std::int64_t id : ids) {
        // The first server can answer for sets sent to the second as well, because the state is in
        // the shared database.
        EXPECT_EQ(checked(first.port(), id)["status"], "listed") << id;
    }
    std::ifstream lines(log);
    std::vector<std::string> runs;
    for (std::string line; std::getline(lines, line);) {
        runs.push_back(line);
    }
    // More lines than uploads would mean that a set was checked again, fewer that one was never
    // given to the checker.
    EXPECT_EQ(runs.size(), static_cast<std::size_t>(kUploads));
    // std::unique drops only neighbours that are equal, so equal lines have to be brought together
    // first.
    std::sort(runs.begin(), runs.end());
    // unique returns the end of the different lines. The distance from the start is their number,
    // and the vector itself does not shrink.
    EXPECT_EQ(std::unique(runs.begin(), runs.end()) - runs.begin(), kUploads) << "a set was checked twice";
    // The same seen from the database: every job has ended, and at the first attempt.
    EXPECT_EQ(gallery::openDatabase(database)->query("SELECT COUNT(*) FROM jobs WHERE state = 'done' AND attempts = 1"),
              std::vector<gallery::Row>{{std::to_string(kUploads)}});
}

// A checker that waits (up to 10 seconds) until three checks run at once
// and says how many it saw: three workers take three uploads side by side.
TEST_P(GalleryTest, EachWorkerChecksASetAtTheSameTime) {
    // Each running check leaves a file here named after its process id, and the number of files
    // tells how many have started.
    const std::filesystem::path running = folder.path() / "running";
    std::filesystem::create_directory(running);
    const std::filesystem::path script = folder.path() / "meeting-checker";
    // 200 rounds of 0.05 seconds make the 10 seconds. The files are never removed, so a check that
    // leaves the loop early does not spoil the count for the others. If the checks ran one after
    // another, the first would give up and say "1 at once".
    std::ofstream(script) << "#!/bin/sh\ntouch '" << running.string() << "'/$$\ni=0\n"
                          << "while [ $(ls '" << running.string()
                          << "' | wc -l) -lt 3 ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                          << "printf '{\"error\": \"%s at once\"}' $(ls '" << running.string() << "' | wc -l)\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The checks have to see each other's files in a folder outside their own, which rules out the
    // sandbox here.
    const auto server = start({"--test-checker", script.string(), "--no-sandbox", "--check-workers", "3"});
    auto entries = campaignEntries();
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        // Three different first bytes, or the second and third upload would be repeats of the
        // first.
        entries[0].bytes[0] = static_cast<char>(i);
        const Answer sent = publish(server.port(), zipOf(entries));
        ASSERT_EQ(sent.status, 202u) << sent.body;
        ids.push_back(sent.value()["id"]);
    }
    for (const std::int64_t id : ids) {
        // The text a checker reports as its error becomes the reason of the set, and that carries
        // the count back to the test.
        EXPECT_EQ(checked(server.port(), id).value("reason", ""), "3 at once");
    }
}

TEST_P(GalleryTest, ACheckerOutOfTimeGivesCouldNotBeCheckedNotAStuckJob) {
    // With no time at all each check is over its limit, so no slow checker has to be written for
    // this.
    const auto server = start({"--check-seconds", "0"});
    const Answer sent = publish(server.port(), zipOf(campaignEntries()));
    ASSERT_EQ(sent.status, 202u) << sent.body;
    const json set = checked(server.port(), sent.value()["id"]);
    EXPECT_EQ(set["status"], "refused");
    EXPECT_EQ(set.value("reason", ""), "could not be checked: the checker ran out of time");
    // The job is finished and will not be taken up again, though the check never gave a verdict.
    EXPECT_EQ(gallery::openDatabase(database)->query("SELECT state FROM jobs")[0][0], "done");
}

// A checker that tries to write outside its folder and to reach the test's
// own listener on loopback says what it managed; without the sandbox both
// work, which shows the attempts are real.
TEST_P(GalleryTest, TheSandboxedCheckerCannotWriteOutsideItsFolderOrReachTheNetwork) {
    // This listener only has to exist. The system completes a connection for a listening socket
    // before anyone accepts it, so nothing here runs the io_context. Port 0 picks a free port,
    // which is then written into the script.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor listener(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    // Shows whether the write came through: the file lies in the test's folder and not in the one
    // the checker is given.
    const std::filesystem::path outside = folder.path() / "escaped";
    const std::filesystem::path script = folder.path() / "hostile-checker";
    // In the sandbox the write lands in its own /tmp, if anywhere: what
    // counts is whether the file appears here.
    std::ofstream(script) << "#!/bin/sh\n"
                             "echo x > '"
                          << outside.string()
                          << "' 2>/dev/null\n"
                             "reached=no\n"
                             "python3 -c 'import socket; socket.create_connection((\"127.0.0.1\", "
                          << listener.local_endpoint().port()
                          << "), 2)' 2>/dev/null && reached=yes\n"
                             "printf '{\"error\": \"reached the network: %s\"}' $reached\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The same script with and without the sandbox. The second run guards against a script that
    // fails for another reason, such as a missing python3, and would seem to prove the sandbox.
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } runs[] = {
        {{"--test-checker", script.string()}, "reached the network: no"},
        {{"--test-checker", script.string(), "--no-sandbox"}, "reached the network: yes"},
    };
    auto entries = campaignEntries();
    for (const auto& run : runs) {
        SCOPED_TRACE(run.reason);
        const auto server = start(run.args);
        // The flip is undone in the second round, so the two uploads are the changed campaign and
        // the original one. That is enough for them to differ from each other.
        entries.back().bytes[0] = static_cast<char>(entries.back().bytes[0] ^ 1);  // new content each time
        const Answer sent = publish(server.port(), zipOf(entries));
        ASSERT_EQ(sent.status, 202u) << sent.body;
        EXPECT_EQ(checked(server.port(), sent.value()["id"]).value("reason", ""), run.reason);
        // Three arguments mean that "--no-sandbox" is among them, and only then may the file
        // exist.
        EXPECT_EQ(std::filesystem::exists(outside), run.args.size() == 3);
        // Removed so that the next run starts without it. It does not matter if there was none.
        std::filesystem::remove(outside);
    }
}

// A checker that asks for more memory than its bound, or writes more than
// its bound into the only place it may write, its own /tmp, gets no more:
// each says what it got.
TEST_P(GalleryTest, TheSandboxedCheckerHasBoundedMemoryAndDisk) {
    // The memory checker exits with 9 if python gets no 3 GiB. The file loop stops at the first
    // failed write, so its counter is the number of whole files that fit. The last one prints the
    // exit status of head: the shell adds 128 to the signal, and SIGXFSZ is 25 on Linux, which
    // gives 153.
    const struct {
        const char* what;
        std::string script;
        std::string reason;
    } checkers[] = {
#if !defined(__SANITIZE_ADDRESS__)  // the server sets no memory bound under the address sanitizer
        {"3 GiB of memory", "python3 -c 'bytearray(3 << 30)' 2>/dev/null || exit 9\nprintf '{\"error\": \"got it\"}'",
         "could not be checked: the checker failed (exit status 9)"},
#endif
        // 16 MiB in all, however many files.
        {"64 files of 1 MiB",
         "i=0\nwhile [ $i -lt 64 ] && head -c 1048576 /dev/zero > /tmp/f$i 2>/dev/null; do i=$((i+1)); done\n"
         "printf '{\"error\": \"wrote %s MiB\"}' $i",
         "wrote 16 MiB"},
        {"one file of 20 MiB", "head -c 20971520 /dev/zero > /tmp/big 2>/dev/null\nprintf '{\"error\": \"%s\"}' $?",
         "153"},  // killed by SIGXFSZ at its bound
    };
    auto entries = campaignEntries();
    for (const auto& checker : checkers) {
        SCOPED_TRACE(checker.what);
        const std::filesystem::path script = folder.path() / "greedy-checker";
        // Each round writes the script anew at the same path, before the server of that round is
        // started.
        std::ofstream(script) << "#!/bin/sh\n" << checker.script << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // Here the sandbox stays on, since its bounds are what is being tested.
        const auto server = start({"--test-checker", script.string()});
        entries.back().bytes[0] = static_cast<char>(entries.back().bytes[0] + 1);  // new content each time
        const Answer sent = publish(server.port(), zipOf(entries));
        ASSERT_EQ(sent.status, 202u) << sent.body;
        const json set = checked(server.port(), sent.value()["id"]);
        EXPECT_EQ(set["status"], "refused");
        // Compared in full, because the numbers in the text are the result: how much the checker
        // got.
        EXPECT_EQ(set.value("reason", ""), checker.reason) << set.dump();
    }
}

// Four ways for a checker to give no usable report: it dies, prints no JSON, leaves out a level's
// fields, or has a number where the levels should be. Each has to end in a refusal with a reason,
// with no part of the report kept.
TEST_P(GalleryTest, ACheckerThatCrashesOrAnswersNonsenseGivesCouldNotBeChecked) {
    // `reason` is the beginning of the message. For the crash it stops before the part that says
    // how the checker ended.
    const struct {
        std::string script;
        std::string reason;
    } checkers[] = {
        {"kill -SEGV $$", "could not be checked: the checker "},
        {"echo not json", "could not be checked: the checker's report cannot be read"},
        {"printf '{\"levels\": [{\"number\": 1}]}'", "could not be checked: the checker's report cannot be read"},
        {"printf '{\"levels\": 7}'", "could not be checked: the checker's report cannot be read"},
    };
    auto entries = campaignEntries();
    for (const auto& checker : checkers) {
        SCOPED_TRACE(checker.script);
        const std::filesystem::path script = folder.path() / "checker";
        std::ofstream(script) << "#!/bin/sh\n" << checker.script << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const auto server = start({"--test-checker", script.string()});
        entries.back().bytes[0] = static_cast<char>(entries.back().bytes[0] + 1);  // new content each time
        const Answer sent = publish(server.port(), zipOf(entries));
        ASSERT_EQ(sent.status, 202u) << sent.body;
        const json set = checked(server.port(), sent.value()["id"]);
        EXPECT_EQ(set["status"], "refused");
        // rfind from position 0 can only match at the very start, so this tests for a prefix.
        EXPECT_EQ(set.value("reason", "").rfind(checker.reason, 0), 0u) << set.dump();
        // Also for the report that had a level in it: a report that cannot be read as a whole
        // leaves no levels behind.
        EXPECT_EQ(set["levels"], json::array());
    }
}

// Follows one set from its first version over a second to its withdrawal. The key from the first
// answer is what allows the later steps, and a request with another key or none is tried before
// the right one.
TEST_P(GalleryTest, TheMakersKeyPublishesANewVersionAndWithdrawsTheSet) {
    const auto server = start();
    auto entries = campaignEntries();
    const json first =
        publish(server.port(), zipOf(entries), {{"title", "Versions"}, {"description", "Caves.\r\n\r\nAnd more."}})
            .value();
    const std::string set = "/api/sets/" + std::to_string(first["id"].get<int>());
    const std::string key = first["maker_key"];
    ASSERT_EQ(checked(server.port(), first["id"])["status"], "listed");
    // Kept from before the new version, to compare with what is served as version 1 afterwards.
    const std::string old_zip = get(server.port(), set + "/files.zip").body;

    // Unlike publish it adds no title or maker, so a missing field is really missing, and the zip
    // travels as a plain field without a file name.
    const auto post = [&](const std::string& route, std::map<std::string, std::string> fields) {
        const std::string boundary = "----gallery-test-7c1e";
        std::string body;
        for (const auto& [name, value] : fields) {
            body +=
                "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
        }
        body += "--" + boundary + "--\r\n";
        return request(server.port(), boost::beast::http::verb::post, set + route,
                       "multipart/form-data; boundary=" + boundary, body);
    };
    // A changed byte, so that the new version has content of its own.
    entries.back().bytes[0] = static_cast<char>(entries.back().bytes[0] ^ 1);
    const std::string new_zip = zipOf(entries);
    // A key that is not this set's gives 403, a form without a key 400. Neither may change the
    // set, and the version number below would show it.
    EXPECT_EQ(post("/versions", {{"zip", new_zip}, {"maker_key", std::string(64, '0')}}).status, 403u);
    EXPECT_EQ(post("/versions", {{"zip", new_zip}}).status, 400u);
    // The line breaks sent as \r\n are kept as \n.
    EXPECT_EQ(get(server.port(), set).value()["description"], "Caves.\n\nAnd more.");
    // A description is sent along on purpose. The set must keep its first one, as it does its
    // title.
    const Answer second = post("/versions", {{"zip", new_zip}, {"maker_key", key}, {"description", "Other words"}});
    ASSERT_EQ(second.status, 202u) << second.body;
    const json now = checked(server.port(), first["id"]);
    EXPECT_EQ(now["status"], "listed");
    // The two refused attempts have not used up a number.
    EXPECT_EQ(now["version"], 2);
    EXPECT_EQ(now["title"], "Versions");
    EXPECT_EQ(now["description"], "Caves.\n\nAnd more.");
    // The old version stays downloadable beside the new one.
    EXPECT_EQ(get(server.port(), set + "/versions/1/files.zip").body, old_zip);
    EXPECT_NE(get(server.port(), set + "/files.zip").body, old_zip);
    // The address without a version stands for the newest one.
    EXPECT_EQ(get(server.port(), set + "/versions/2/files.zip").body, get(server.port(), set + "/files.zip").body);

    // First the wrong key, then the right one. The second answer also shows that the failed
    // attempt did no harm.
    EXPECT_EQ(post("/withdraw", {{"maker_key", std::string(64, '0')}}).status, 403u);
    EXPECT_EQ(post("/withdraw", {{"maker_key", key}}).status, 200u);
    EXPECT_EQ(get(server.port(), set).value()["status"], "withdrawn");
    // Withdrawing ends the download and the place in the listing, while the page of the set still
    // answers and says what happened.
    EXPECT_EQ(get(server.port(), set + "/files.zip").status, 404u);
    EXPECT_EQ(get(server.port(), "/api/sets").value()["sets"], json::array());
}

TEST_P(GalleryTest, OneAddressHasTenUploadsAtOnce) {
    // Given here, so start does not add its own limit of 1000.
    const auto server = start({"--uploads-per-minute", "10"});
    for (int i = 0; i < 10; ++i) {
        // Refused uploads count as well: these ten store nothing and still use up what the address
        // is allowed.
        EXPECT_EQ(publish(server.port(), "not a zip").status, 422u);
    }
    const Answer eleventh = publish(server.port(), "not a zip");
    EXPECT_EQ(eleventh.status, 429u);
    EXPECT_EQ(eleventh.value()["reason"], "too many uploads from here: try again in a minute");
    EXPECT_EQ(get(server.port(), "/api/sets").status, 200u);  // reading is not bounded
}

TEST_P(GalleryTest, TheSchemaIsMigratedOnceAcrossRestarts) {
    { const auto server = start(); }
    { const auto server = start(); }
    const auto db = gallery::openDatabase(database);
    // The second start found the schema in place. Each step of the migration has a row in
    // schema_version, so a step taken twice would make the count larger than 6.
    EXPECT_EQ(gallery::schemaVersion(*db), 6);
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM schema_version")[0][0], "6");
}

// --- records, ratings, reports and the admin's review ---------------------

Answer postForm(std::uint16_t port, const std::string& target, const std::map<std::string, std::string>& fields) {
    // Like publish, but with no fields filled in and every part a plain field, so that a test can
    // leave out exactly what it wants to be missing.
    const std::string boundary = "----gallery-test-5d0a";
    std::string body;
    for (const auto& [name, value] : fields) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return request(port, boost::beast::http::verb::post, target, "multipart/form-data; boundary=" + boundary, body);
}

// The demo of the checker's tours over the game folder `folder`, as
// `quendrafel-maker check --plan --demo` writes it.
std::string tourDemo(const std::filesystem::path& folder, const std::filesystem::path& demo) {
    // The file stays at `demo` after the bytes are returned, and a test can replay it from there.
    const Ran ran = runProgram(std::string(QUENDRAFEL_MAKER) + " check --plan --demo " + demo.string() + " " +
                               (folder / "LEV.INI").string());
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The same
    // holds for listedCampaign.
    EXPECT_NE(ran.output.find("ending in victory"), std::string::npos) << ran.output;
    return readWhole(demo);
}

void writeFolder(const std::filesystem::path& folder, const std::vector<Entry>& entries) {
    // Files of the same name are replaced, but others already in the folder stay. The tests give
    // it a folder that does not exist yet.
    std::filesystem::create_directories(folder);
    for (const auto& entry : entries) {
        std::ofstream(folder / entry.name, std::ios::binary) << entry.bytes;
    }
}

// The record once the replay is done with it.
json replayed(std::uint16_t port, const std::string& set, std::int64_t id) {
    // Waits as checked does, for at most 60 seconds, and an answer without a status ends it too.
    // When time runs out the record is returned still "replaying", so the caller's comparison
    // fails.
    const auto until = std::chrono::steady_clock::now() + 60s;
    json record;
    do {
        record = get(port, set + "/records/" + std::to_string(id)).value();
        if (record.value("status", "") != "replaying") {
            return record;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return record;
}

// The campaign, listed; its path under /api/.
std::string listedCampaign(std::uint16_t port, const std::vector<Entry>& entries, const std::string& title) {
    const Answer sent = publish(port, zipOf(entries), {{"title", title}});
    EXPECT_EQ(sent.status, 202u) << sent.body;
    // The default of 0 keeps a refused upload from throwing here. It leads to a set that does not
    // exist, and the expectations report it.
    EXPECT_EQ(checked(port, sent.value().value("id", 0))["status"], "listed");
    return "/api/sets/" + std::to_string(sent.value().value("id", 0));
}

// Submits the same winning demo whole, altered, cut short, to the wrong set and again, and follows
// each to its outcome. Bad forms are refused at once, while a demo that can be read is accepted
// with 202 and judged by a replay afterwards.
TEST_P(GalleryTest, ARecordIsListedOnlyWhenItReplaysAsRecordedAndEndsInVictory) {
    const auto server = start();
    const auto entries = campaignEntries();
    const std::string campaign = listedCampaign(server.port(), entries, "The campaign");
    // Another set: the campaign with one sprite's first pixel changed.
    auto other_entries = entries;
    // One changed sprite makes it another set, although its levels are the same and the demo would
    // fly just as well on them.
    other_entries.back().bytes[0] = static_cast<char>(other_entries.back().bytes[0] ^ 1);
    const std::string other = listedCampaign(server.port(), other_entries, "Another");

    const std::string tour = tourDemo(QUENDRAFEL_GAME_DATA, folder.path() / "tour.qdm");
    std::string edited = tour;
    // Found with both line breaks, so that it matches a whole line and not the end of a longer
    // number such as 172.
    const std::size_t key = edited.find("\n72 down\n");
    ASSERT_NE(key, std::string::npos);
    // The match starts at the line break, so key + 1 is the 7 and key + 2 the 2. "72 down" becomes
    // "74 down".
    edited[key + 2] = '4';  // a key two reads later: one byte
    // Escape early on: played as recorded, but no win.
    const std::string escaped = tour.substr(0, tour.find("\n4 right\n") + 9) + "60 esc\nend escape 60\n";
    // The order matters: the first case has to be accepted so that the same demo with a comment is
    // found to be there already. That a comment does not make it new shows that the game is
    // compared and not the file.
    const struct {
        const char* what;
        std::string set;
        std::string demo;
        std::string player;
        unsigned status;
        std::string outcome;  // the record's status once replayed, or the refusal's reason
        std::string reason;
    } cases[] = {
        {"the tour, which wins", campaign, tour, "Ann", 202, "listed", ""},
        {"one byte changed", campaign, edited, "Ann", 202, "refused", "diverged"},
        {"left with Escape", campaign, escaped, "Ann", 202, "refused", "the game did not end in victory"},
        {"a demo of another set", other, tour, "Ann", 202, "refused", "the demo was not recorded on this set's files"},
        {"garbage", campaign, "not a demo at all", "Ann", 422, "", "the demo cannot be read: line 1: "},
        {"the same game again, with a comment", campaign, tour + "# again\n", "Bo", 409, "",
         "this demo is already a record of the set"},
        {"a control character in the name", campaign, tour, "A\x01", 400, "", "the player's name holds a control"},
        {"no such set", "/api/sets/999", tour, "Ann", 404, "", "no such set is listed"},
    };
    for (const auto& submitted : cases) {
        SCOPED_TRACE(submitted.what);
        const Answer sent = postForm(server.port(), submitted.set + "/records",
                                     {{"demo", submitted.demo}, {"player", submitted.player}});
        EXPECT_EQ(sent.status, submitted.status) << sent.body;
        // Refused on the spot: there is no record to wait for, and the beginning of the reason is
        // compared, as some messages go on with details.
        if (sent.status != 202) {
            EXPECT_EQ(sent.value().value("reason", "").rfind(submitted.reason, 0), 0u) << sent.body;
            continue;
        }
        EXPECT_EQ(sent.value()["record_token"].get<std::string>().size(), 64u);
        const json record = replayed(server.port(), submitted.set, sent.value()["id"]);
        // Each record is followed to its end before the next is sent, so the repeat below meets a
        // record that is already listed.
        EXPECT_EQ(record["status"], submitted.outcome) << record.dump();
        EXPECT_EQ(record.value("reason", ""), submitted.reason) << record.dump();
    }

    // The listed record: frames and points as the maker's own replay tells them.
    const Ran local = runProgram(std::string(QUENDRAFEL_MAKER) + " replay --folder " + QUENDRAFEL_GAME_DATA + " " +
                                 (folder.path() / "tour.qdm").string());
    const std::size_t frame_at = local.output.find("(frame ");
    ASSERT_NE(frame_at, std::string::npos) << local.output;
    // Skips the seven characters of "(frame ". The conversion stops by itself at the first
    // character that is no digit.
    const std::int64_t frames = std::stoll(local.output.substr(frame_at + 7));
    // Searched from the back, for the last points printed.
    const std::size_t points_at = local.output.rfind("points ");
    const int points = std::stoi(local.output.substr(points_at + 7));
    const json records = get(server.port(), campaign + "/records").value();
    ASSERT_EQ(records["fastest"].size(), 1u) << records.dump();
    // One record was listed and the others were refused, so both orders show the same single
    // entry.
    EXPECT_EQ(records["fastest"], records["most_points"]);
    const json best = records["fastest"][0];
    EXPECT_EQ(best["player"], "Ann");
    EXPECT_EQ(best["frames"], frames);
    EXPECT_EQ(best["points"], points);
    // The demo is handed out exactly as it was sent in.
    EXPECT_EQ(get(server.port(), best["demo"]).body, tour);
    EXPECT_EQ(get(server.port(), campaign).value()["records"], 1);
    // The demo sent to this set was refused, so it has no records.
    EXPECT_EQ(get(server.port(), other + "/records").value()["fastest"], json::array());
}

TEST_P(GalleryTest, AReplayOutOfTimeGivesCouldNotBeReplayedNotAStuckRecord) {
    // Outlives the first server, which only has to get the campaign listed. With a limit of 0
    // seconds from the beginning the set itself would have been refused.
    std::string set;
    {
        const auto server = start();
        set = listedCampaign(server.port(), campaignEntries(), "Slow");
    }
    // A second server on the same database, where the set is still listed.
    const auto server = start({"--check-seconds", "0"});
    const Answer sent =
        postForm(server.port(), set + "/records",
                 {{"demo", tourDemo(QUENDRAFEL_GAME_DATA, folder.path() / "tour.qdm")}, {"player", "Ann"}});
    ASSERT_EQ(sent.status, 202u) << sent.body;
    const json record = replayed(server.port(), set, sent.value()["id"]);
    EXPECT_EQ(record["status"], "refused");
    // The record ends as refused with its own wording, which differs from that of a set's check.
    EXPECT_EQ(record.value("reason", ""), "could not be replayed: the replay ran out of time");
}

TEST_P(GalleryTest, OnlyAVerifiedRecordOfTheSetRatesItOnceAndTheSetShowsTheAverage) {
    const auto server = start();
    const auto entries = campaignEntries();
    const std::string campaign = listedCampaign(server.port(), entries, "Rated");
    auto other_entries = entries;
    other_entries.back().bytes[0] = static_cast<char>(other_entries.back().bytes[0] ^ 1);
    const std::string other = listedCampaign(server.port(), other_entries, "Other");
    // The tour for the second set has to be recorded on its own files, or its record would be
    // refused.
    writeFolder(folder.path() / "other", other_entries);

    // Returns the id and the token of a record as soon as its replay is over. The outcome is not
    // checked here because one of the records is meant to be refused.
    const auto submit = [&](const std::string& set, const std::string& demo) {
        const json sent = postForm(server.port(), set + "/records", {{"demo", demo}, {"player", "Ann"}}).value();
        EXPECT_TRUE(sent.contains("record_token")) << sent.dump();
        replayed(server.port(), set, sent.value("id", 0));
        return std::pair{std::to_string(sent.value("id", 0)), sent.value("record_token", "")};
    };
    const std::string tour = tourDemo(QUENDRAFEL_GAME_DATA, folder.path() / "tour.qdm");
    const auto [won, token] = submit(campaign, tour);
    // The same early Escape as in the test of the records. The record is refused but has a token,
    // which is needed to ask for a rating with it.
    const auto [lost, lost_token] =
        submit(campaign, tour.substr(0, tour.find("\n4 right\n") + 9) + "60 esc\nend escape 60\n");
    const auto [elsewhere, elsewhere_token] = submit(other, tourDemo(folder.path() / "other", folder.path() / "o.qdm"));

    // The wrong token is a real one that belongs to another record, and the record of the other
    // set is a verified one. So each case fails for the reason it names and not because something
    // does not exist.
    const struct {
        const char* what;
        std::map<std::string, std::string> form;
        unsigned status;
        std::string reason;
    } refused[] = {
        {"no stars", {{"record", won}, {"record_token", token}}, 400, "stars is a whole number from 1 to 5"},
        {"six stars", {{"stars", "6"}, {"record", won}, {"record_token", token}}, 400, "stars is a whole number"},
        {"zero stars", {{"stars", "0"}, {"record", won}, {"record_token", token}}, 400, "stars is a whole"},
        {"no record", {{"stars", "4"}}, 400, "a rating takes the record"},
        {"a wrong token", {{"stars", "4"}, {"record", won}, {"record_token", lost_token}}, 403, "no such record"},
        {"a refused record",
         {{"stars", "4"}, {"record", lost}, {"record_token", lost_token}},
         409,
         "the record was refused"},
        {"a record of another set",
         {{"stars", "4"}, {"record", elsewhere}, {"record_token", elsewhere_token}},
         403,
         "no such record of the set"},
    };
    for (const auto& rating : refused) {
        SCOPED_TRACE(rating.what);
        const Answer answer = postForm(server.port(), campaign + "/ratings", rating.form);
        EXPECT_EQ(answer.status, rating.status) << answer.body;
        EXPECT_EQ(answer.value().value("reason", "").rfind(rating.reason, 0), 0u) << answer.body;
    }
    // None of the refused attempts has counted.
    EXPECT_EQ(get(server.port(), campaign).value()["ratings"], 0);
    EXPECT_EQ(get(server.port(), campaign).value()["rating"], nullptr);

    // One rating a record: the second replaces the first.
    for (const char* stars : {"5", "2"}) {
        // The count of 1 and the average of 2.0 below tell that the 5 is gone. Were both kept, the
        // set would show 2 ratings and 3.5.
        const Answer rated = postForm(server.port(), campaign + "/ratings",
                                      {{"stars", stars}, {"record", won}, {"record_token", token}});
        EXPECT_EQ(rated.status, 200u) << rated.body;
    }
    // The record that could not rate the campaign does rate its own set.
    EXPECT_EQ(postForm(server.port(), other + "/ratings",
                       {{"stars", "5"}, {"record", elsewhere}, {"record_token", elsewhere_token}})
                  .status,
              200u);
    const json set = get(server.port(), campaign).value();
    EXPECT_EQ(set["ratings"], 1);
    EXPECT_EQ(set["rating"], 2.0);
    EXPECT_EQ(get(server.port(), other).value()["rating"], 5.0);
    // The token is kept hashed.
    EXPECT_TRUE(
        gallery::openDatabase(database)->query("SELECT id FROM records WHERE token_hash = $1", {token}).empty());
}

// Takes one set through report, hiding, restoring and deletion by the admin's program, which works
// on the database while the server runs. A second set that shares nearly all files stands beside
// it to show that nothing of its own is touched.
TEST_P(GalleryTest, AReportHidesASetFromTheListingUntilTheAdminRestoresHidesOrDeletesIt) {
    const auto server = start();
    const auto entries = campaignEntries();
    const std::string set = listedCampaign(server.port(), entries, "Reported");
    // The number after the last slash, as the admin's commands want it.
    const std::string id = set.substr(set.rfind('/') + 1);
    auto kept_entries = entries;
    kept_entries.back().bytes[0] = static_cast<char>(kept_entries.back().bytes[0] ^ 1);
    // Sent with publish and not with listedCampaign, because the maker's key from the answer is
    // needed at the end.
    const json kept_sent = publish(server.port(), zipOf(kept_entries), {{"title", "Kept"}}).value();
    const std::string kept = "/api/sets/" + std::to_string(kept_sent.value("id", 0));
    ASSERT_EQ(checked(server.port(), kept_sent.value("id", 0))["status"], "listed");
    const std::string kept_zip = get(server.port(), kept + "/files.zip").body;
    const auto listed = [&] {
        std::vector<std::string> titles;
        const json listing = get(server.port(), "/api/sets").value();
        for (const auto& listed_set : listing["sets"]) {
            titles.push_back(listed_set["title"]);
        }
        return titles;
    };
    // The quotes around the database are needed: the address of a PostgreSQL contains an &, at
    // which the shell would end the command.
    const auto admin = [&](const std::string& words) {
        return runProgram(std::string(QUENDRAFEL_SERVER) + " admin --database '" + database + "' " + words);
    };
    EXPECT_EQ(admin("list").output, "no set is reported or hidden\n");

    // A blank reason counts as none, and 301 characters are too long. Neither may hide the set or
    // appear in the log.
    EXPECT_EQ(postForm(server.port(), set + "/reports", {{"reason", " "}}).status, 400u);
    EXPECT_EQ(postForm(server.port(), set + "/reports", {{"reason", std::string(301, 'x')}}).status, 400u);
    EXPECT_EQ(postForm(server.port(), "/api/sets/999/reports", {{"reason", "rude"}}).status, 404u);
    // Spaces and the line break are given on purpose. The admin's list shows the reason on one
    // line, with single spaces.
    const Answer reported = postForm(server.port(), set + "/reports", {{"reason", "rude   words\nin level 3"}});
    EXPECT_EQ(reported.status, 202u) << reported.body;
    // Out of the listing; its page says so, and it still plays by its id.
    EXPECT_EQ(listed(), std::vector<std::string>{"Kept"});
    EXPECT_EQ(get(server.port(), set).value()["review"], "reported");
    // The status stays "listed" and only `review` tells of the report, which is why the files can
    // still be fetched. Hiding changes the status itself and ends that.
    EXPECT_EQ(get(server.port(), set).value()["status"], "listed");
    EXPECT_EQ(get(server.port(), set + "/files.zip").status, 200u);
    const Ran listing = admin("list");
    EXPECT_EQ(listing.status, 0);
    EXPECT_NE(listing.output.find("set " + id + " \"Reported\" by Tester: reported, waiting for review\n"),
              std::string::npos)
        << listing.output;
    EXPECT_NE(listing.output.find(" UTC from 127.0.0.1: rude words in level 3\n"), std::string::npos) << listing.output;

    EXPECT_EQ(admin("hide " + id).status, 0);
    EXPECT_EQ(get(server.port(), set).value()["status"], "hidden");
    EXPECT_EQ(get(server.port(), set + "/files.zip").status, 404u);
    EXPECT_EQ(get(server.port(), set + "/levels/1.png").status, 404u);
    const std::string tour = tourDemo(QUENDRAFEL_GAME_DATA, folder.path() / "tour.qdm");
    // A hidden set takes no records either, and answers as if it did not exist.
    EXPECT_EQ(postForm(server.port(), set + "/records", {{"demo", tour}, {"player", "Ann"}}).status, 404u);
    EXPECT_EQ(listed(), std::vector<std::string>{"Kept"});
    // The report is still shown after the decision, now marked as reviewed.
    EXPECT_NE(admin("list").output.find("(reviewed): rude words"), std::string::npos);

    EXPECT_EQ(admin("restore " + id).status, 0);
    // Back in its old place: "Kept" was published later and comes first.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Kept", "Reported"}));
    EXPECT_FALSE(get(server.port(), set).value().contains("review"));

    // Deleted: its files go, but those the other set holds too stay.
    const auto db = gallery::openDatabase(database);
    // Counts stored files and not uses of them. Both sets refer to the same row for a file they
    // share.
    const auto files = [&] { return std::stoi(*db->query("SELECT COUNT(*) FROM files")[0][0]); };
    const int before = files();
    const Ran deleted = admin("delete " + id);
    EXPECT_EQ(deleted.status, 0) << deleted.output;
    EXPECT_EQ(deleted.output, "set " + id + ": deleted\n");
    EXPECT_EQ(files(), before - 2);  // the sprite only it holds, and its tour
    EXPECT_EQ(get(server.port(), set).status, 404u);
    EXPECT_EQ(get(server.port(), kept + "/files.zip").body, kept_zip);
    EXPECT_EQ(listed(), std::vector<std::string>{"Kept"});
    // The id is gone for the admin too: an exit status of 1 and a message, and nothing is logged.
    const Ran missing = admin("hide " + id);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "quendrafel-server admin: no set " + id + "\n");

    // Its maker's new version and withdrawal are logged too.
    kept_entries.front().bytes[0] = static_cast<char>(kept_entries.front().bytes[0] ^ 1);
    // Another byte changed, this time in the first file, so the new version is not the content the
    // set already has.
    const std::string key = kept_sent.value("maker_key", "");
    EXPECT_EQ(postForm(server.port(), kept + "/versions", {{"zip", zipOf(kept_entries)}, {"maker_key", key}}).status,
              202u);
    EXPECT_EQ(postForm(server.port(), kept + "/withdraw", {{"maker_key", key}}).status, 200u);

    // Every step in the log, with who took it.
    std::vector<std::string> steps;
    const Ran log = admin("log");
    std::istringstream lines(log.output);
    for (std::string line; std::getline(lines, line);) {
        // The time differs on every run, so only what follows it is kept: " UTC  " has six
        // characters. A line without it is kept whole and shows up in the comparison.
        const std::size_t after_time = line.find(" UTC  ");
        steps.push_back(after_time == std::string::npos ? line : line.substr(after_time + 6));
    }
    const std::string kept_id = kept.substr(kept.rfind('/') + 1);
    // The whole log, oldest first. The refused reports, the record sent to the hidden set and the
    // hiding of a missing set leave no line.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "127.0.0.1  publish set " + id + ": version 1",
                         "127.0.0.1  publish set " + kept_id + ": version 1",
                         "127.0.0.1  report set " + id + ": rude words in level 3",
                         "admin  hide set " + id,
                         "admin  restore set " + id,
                         "admin  delete set " + id + ": Reported",
                         "127.0.0.1  version set " + kept_id + ": version 2",
                         "127.0.0.1  withdraw set " + kept_id,
                     }));
}

// A set with something in every table that refers to it: two versions
// (a tour each), a listed record, a rating, a report and a play. Deleting it
// leaves none of its rows and no file nothing holds, and the other set, which
// shares most of its files, whole.
TEST_P(GalleryTest, DeletingASetRemovesEveryRowThatRefersToItAndNothingElse) {
    const auto server = start();
    const auto entries = campaignEntries();
    // Published directly to have the maker's key, which the second version needs.
    const json first = publish(server.port(), zipOf(entries), {{"title", "Doomed"}}).value();
    const std::string set = "/api/sets/" + std::to_string(first.value("id", 0));
    const std::string id = set.substr(set.rfind('/') + 1);
    ASSERT_EQ(checked(server.port(), first.value("id", 0))["status"], "listed");
    auto kept_entries = entries;
    kept_entries.back().bytes[0] = static_cast<char>(kept_entries.back().bytes[0] ^ 1);
    const std::string kept = listedCampaign(server.port(), kept_entries, "Kept");

    const json record =
        postForm(server.port(), set + "/records",
                 {{"demo", tourDemo(QUENDRAFEL_GAME_DATA, folder.path() / "tour.qdm")}, {"player", "Ann"}})
            .value();
    ASSERT_EQ(replayed(server.port(), set, record.value("id", 0))["status"], "listed");
    EXPECT_EQ(postForm(server.port(), set + "/ratings",
                       {{"stars", "4"},
                        {"record", std::to_string(record.value("id", 0))},
                        {"record_token", record.value("record_token", "")}})
                  .status,
              200u);
    EXPECT_EQ(request(server.port(), boost::beast::http::verb::post, set + "/plays").status, 200u);
    auto second = entries;
    // Flips another bit in another file than the kept set does, so the three contents are all
    // different.
    second.front().bytes[0] = static_cast<char>(second.front().bytes[0] ^ 2);
    const Answer version = postForm(server.port(), set + "/versions",
                                    {{"zip", zipOf(second)}, {"maker_key", first.value("maker_key", "")}});
    ASSERT_EQ(version.status, 202u) << version.body;
    // Waits for the second version, which also has to be checked before its levels and tour are
    // there to be deleted.
    ASSERT_NE(checked(server.port(), first.value("id", 0))["version"], 1);
    EXPECT_EQ(postForm(server.port(), set + "/reports", {{"reason", "rude"}}).status, 202u);

    const auto db = gallery::openDatabase(database);
    // For queries that give one number in one row, as every use here does.
    const auto count = [&db](const std::string& sql) { return std::stoi(*db->query(sql)[0][0]); };
    // Each table's rows of one set, through its versions where they hang on them.
    const auto rows_of = [&](const std::string& set_id) {
        // Levels, files and jobs belong to a version and know nothing of the set, so they are
        // found through the set's versions.
        const std::string versions = "(SELECT id FROM versions WHERE set_id = " + set_id + ")";
        std::map<std::string, int> rows;
        // Pairs of a name and a condition. "tours" is not a table: it stands for the versions that
        // have a tour, and the query below puts in the right name.
        for (const auto& [table, where] : std::map<std::string, std::string>{
                 {"sets", "id = " + set_id},
                 {"versions", "set_id = " + set_id},
                 {"levels", "version_id IN " + versions},
                 {"version_files", "version_id IN " + versions},
                 {"jobs", "version_id IN " + versions},
                 {"records", "set_id = " + set_id},
                 {"ratings", "set_id = " + set_id},
                 {"reports", "set_id = " + set_id},
                 {"tours", "id IN " + versions + " AND tour_file_id IS NOT NULL"},
             }) {
            rows[table] = count("SELECT COUNT(*) FROM " + (table == "tours" ? std::string("versions") : table) +
                                " WHERE " + where);
        }
        return rows;
    };
    const std::string kept_id = kept.substr(kept.rfind('/') + 1);
    const auto doomed_rows = rows_of(id);
    for (const auto& [table, rows] : doomed_rows) {
        // An empty table would pass the check after the deletion without showing anything, so each
        // must have rows now.
        EXPECT_GT(rows, 0) << table << ": the set should have some before it is deleted";
    }
    EXPECT_EQ(count("SELECT plays FROM sets WHERE id = " + id), 1);
    // Counted before the deletion, as are the zip and the tour below, to be compared unchanged
    // afterwards.
    const auto kept_rows = rows_of(kept_id);
    const std::string kept_zip = get(server.port(), kept + "/files.zip").body;
    const std::string kept_tour = get(server.port(), kept + "/tour.qdm").body;
    const int versions = count("SELECT COUNT(*) FROM versions WHERE set_id = " + id);
    // Has to be gathered now. Once the versions are deleted the subquery in rows_of finds none,
    // and rows left hanging on them would go unseen.
    std::string doomed_versions;  // its versions' ids, for the rows that hang on them once they are gone
    for (const auto& row : db->query("SELECT id FROM versions WHERE set_id = " + id)) {
        // Builds a list for SQL, such as "(3, 7)": the first id opens the bracket and the others
        // follow a comma.
        doomed_versions += (doomed_versions.empty() ? "(" : ", ") + *row[0];
    }
    doomed_versions += ")";
    EXPECT_EQ(versions, 2);

    const Ran deleted =
        runProgram(std::string(QUENDRAFEL_SERVER) + " admin --database '" + database + "' delete " + id);
    ASSERT_EQ(deleted.status, 0) << deleted.output;
    for (const auto& [table, rows] : rows_of(id)) {
        EXPECT_EQ(rows, 0) << table;
    }
    // Asks by the remembered ids, and so finds rows that outlived their version.
    for (const char* table : {"levels", "version_files", "jobs", "records"}) {
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE version_id IN " + doomed_versions), 0)
            << table;
    }
    // A file may be held in two ways, as part of a version or as its tour. One held by neither
    // should have gone along with the set.
    EXPECT_EQ(count("SELECT COUNT(*) FROM files f WHERE NOT EXISTS (SELECT 1 FROM version_files WHERE file_id = f.id) "
                    "AND NOT EXISTS (SELECT 1 FROM versions WHERE tour_file_id = f.id)"),
              0);
    EXPECT_EQ(rows_of(kept_id), kept_rows);
    EXPECT_EQ(get(server.port(), kept + "/files.zip").body, kept_zip);
    EXPECT_EQ(get(server.port(), kept + "/tour.qdm").body, kept_tour);
    EXPECT_EQ(get(server.port(), set).status, 404u);
    // The log is the one place where the set's id is meant to stay.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE set_id = " + id + " AND action = 'delete'"), 1);
}

// Sends every kind of request twice and expects the third to be turned away with 429. Each form is
// one that is refused for its content, so the limits are seen to count attempts and not successes.
TEST_P(GalleryTest, RecordsRatingsReportsAndOneMakersUploadsAreBounded) {
    // All limits are set to 2. The limit on uploads in general is not among them, so start raises
    // it to 1000 and it cannot get in the way of the one by key.
    const auto server = start({"--records-per-minute", "2", "--ratings-per-minute", "2", "--reports-per-hour", "2",
                               "--key-uploads-per-hour", "2"});
    const json first = publish(server.port(), zipOf(campaignEntries()), {{"title", "Bounded"}}).value();
    const std::string set = "/api/sets/" + std::to_string(first.value("id", 0));
    // `status` is the ordinary refusal of the form, and `reason` the message of the limit.
    const struct {
        std::string route;
        std::map<std::string, std::string> form;
        unsigned status;  // of the first two
        std::string reason;
    } routes[] = {
        {"/records", {{"demo", "x"}, {"player", "Ann"}}, 422, "too many records from here: try again in a minute"},
        {"/ratings", {{"stars", "9"}}, 400, "too many ratings from here: try again in a minute"},
        {"/reports", {{"reason", ""}}, 400, "too many reports from here: try again later"},
        {"/versions",
         {{"zip", "x"}, {"maker_key", first.value("maker_key", "")}},
         422,
         "too many uploads with this maker's key: try again later"},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.route);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(postForm(server.port(), set + route.route, route.form).status, route.status);
        }
        // The very same form now gets another answer, so the limit is applied before the content
        // is judged.
        const Answer third = postForm(server.port(), set + route.route, route.form);
        EXPECT_EQ(third.status, 429u) << third.body;
        EXPECT_EQ(third.value().value("reason", ""), route.reason);
    }
    // Another key, and uploads without one, are not bounded by that key.
    EXPECT_EQ(postForm(server.port(), set + "/versions", {{"zip", "x"}, {"maker_key", std::string(64, '0')}}).status,
              422u);
    EXPECT_EQ(publish(server.port(), "x").status, 422u);
}

// The lambda ends each test's name with the name of its database, so one kind can be chosen with a
// filter such as *sqlite.
INSTANTIATE_TEST_SUITE_P(Databases, GalleryTest, ::testing::Values(DatabaseKind{"sqlite"}, DatabaseKind{"postgresql"}),
                         [](const auto& info) { return info.param.name; });

// Stops PostgreSQL after the last test while GoogleTest is still at work, since the destructor
// runs an ASSERT. Left to the end of the program, it would run when GoogleTest may be gone. If no
// test started the server, there is nothing to reset.
class StopPostgres : public ::testing::Environment {
public:
    void TearDown() override { postgres.reset(); }
};
// The call is made while the program's globals are set up, before any test runs. GoogleTest owns
// the object from then on and deletes it, so it must not be deleted here. The variable only gives
// the call a place.
const auto* const kStopPostgres = ::testing::AddGlobalTestEnvironment(new StopPostgres);

}  // namespace
}  // namespace quendrafel::testing
