// The editor's zip reading: what a well-made zip holds comes out byte for
// byte, and every hostile zip is refused (or its file left out) with the
// reason, before anything big is inflated. zlib makes the deflate streams.
#include "tools/maker/zip_reader.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tools/maker/inflate.hpp"

namespace quendrafel::maker {
namespace {

// Packs `bytes` as zlib would, in one call, for use as a zip entry's body or as direct input to
// `inflateRaw`. A caller can pick another compression level to get differently built streams. The
// input's size has to fit zlib's 32-bit `avail_in`.
std::string deflated(const std::string& bytes, int level = 6) {
    // Zeroed so that zlib finds null allocator fields and uses its own allocation.
    z_stream stream{};
    // Negative window bits ask for a bare deflate stream without zlib's header and checksum, which
    // is the form a zip entry holds; 15 gives the full 32 KiB window.
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound is the worst case for this stream's settings, so it is asked after the
    // initialisation. With that much room a single `deflate` call can reach the end of the stream.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts off the unused part of the bound; the bytes left over would otherwise count as part of
    // the body.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The checksum is taken over the unpacked bytes, as zip wants it, whichever way the body is
// packed.
std::uint32_t crcOf(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// `value` in `bytes` little-endian bytes (zeros past its four).
void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        // Shifting a 32-bit value by 32 or more is undefined, hence the test on `i`; it also lets
        // one call write a long run of zeros. 540 in four bytes comes out as 1C 02 00 00, and a
        // value too wide for `bytes` loses its high part.
        out += static_cast<char>(i < 4 ? value >> (8 * i) & 0xFF : 0);
    }
}

// One entry as a zip writer would write it, or as an attacker would.
struct Entry {
    // Lets a test write an entry as a short braced list. The fields without a parameter are set by
    // name afterwards, and each one left unset gets its honest value in `zipOf`.
    Entry(std::string name_, std::string bytes_, bool deflate_ = true, std::optional<std::uint32_t> declared_ = {})
        : name(std::move(name_)), bytes(std::move(bytes_)), deflate(deflate_), declared(declared_) {}
    std::string name;
    std::string bytes;
    bool deflate = true;
    std::optional<std::uint32_t> declared;  // the size the headers claim
    // An index into the list given to `zipOf`. It must point to an entry before this one, since
    // later places are not known yet.
    std::optional<std::size_t> bodyOf;      // the local header of an earlier entry, shared
    // Replaces the true checksum of `bytes` in both headers.
    std::optional<std::uint32_t> crc;
    std::uint16_t flags = 0;
    // Changes the number in the headers alone; the body is still packed as `deflate` says.
    std::optional<std::uint16_t> method;
    std::optional<std::string> packed;  // the body as it lies in the zip
};

// Builds the zip in one pass: local headers and bodies go straight into `zip`, while the matching
// directory records gather in `directory` and are appended at the end, followed by the end record.
// Overrides reach both headers alike, so a test's false claim is not caught merely as a difference
// between the two.
std::string zipOf(const std::vector<Entry>& entries) {
    std::string zip;
    std::string directory;
    std::vector<std::size_t> places;
    for (const Entry& entry : entries) {
        // A given `packed` body wins over packing `bytes`, yet the checksum and the size below
        // still come from `bytes` unless they are overridden too.
        const std::string body = entry.packed ? *entry.packed : entry.deflate ? deflated(entry.bytes) : entry.bytes;
        const std::uint16_t method = entry.method ? *entry.method : entry.deflate ? 8 : 0;
        const std::uint32_t crc = entry.crc ? *entry.crc : crcOf(entry.bytes);
        const auto size = entry.declared ? *entry.declared : static_cast<std::uint32_t>(entry.bytes.size());
        std::size_t place = zip.size();
        if (entry.bodyOf) {
            // No second local header or body is written: the directory record below gets its own
            // name but points back to the earlier entry's header.
            place = places[*entry.bodyOf];
        } else {
            put(zip, 0x04034b50, 4);
            put(zip, 20, 2);
            put(zip, entry.flags, 2);
            put(zip, method, 2);
            put(zip, 0, 4);
            put(zip, crc, 4);
            put(zip, static_cast<std::uint32_t>(body.size()), 4);
            put(zip, size, 4);
            put(zip, static_cast<std::uint32_t>(entry.name.size()), 2);
            put(zip, 0, 2);
            zip += entry.name + body;
        }
        // Pushed for a sharing entry as well, so that an index into `places` stays the same as the
        // index into `entries`.
        places.push_back(place);
        put(directory, 0x02014b50, 4);
        put(directory, 20, 2);
        put(directory, 20, 2);
        put(directory, entry.flags, 2);
        put(directory, method, 2);
        put(directory, 0, 4);
        put(directory, crc, 4);
        put(directory, static_cast<std::uint32_t>(body.size()), 4);
        put(directory, size, 4);
        put(directory, static_cast<std::uint32_t>(entry.name.size()), 2);
        // Twelve zero bytes: extra length, comment length and disk number at two bytes each, two
        // for the internal attributes and four for the external ones.
        put(directory, 0, 2 * 3 + 2 + 4);
        put(directory, static_cast<std::uint32_t>(place), 4);
        directory += entry.name;
    }
    // Taken before the directory is appended, because the end record must give the place where it
    // starts.
    const std::size_t directory_at = zip.size();
    zip += directory;
    put(zip, 0x06054b50, 4);
    put(zip, 0, 4);
    put(zip, static_cast<std::uint32_t>(entries.size()), 2);
    put(zip, static_cast<std::uint32_t>(entries.size()), 2);
    put(zip, static_cast<std::uint32_t>(directory.size()), 4);
    put(zip, static_cast<std::uint32_t>(directory_at), 4);
    // With no comment the end record is exactly 22 bytes long and closes the zip; the test that
    // patches the directory's offset counts back from the end on that basis.
    put(zip, 0, 2);
    return zip;
}

// What `readZip` reported, next to the files it handed over by path. Files handed over before a
// refusal stay here, so a test can check how much got out.
struct Opened {
    ZipRead read;
    std::map<std::string, std::string> files;
};

// Runs `readZip` with a sink that moves each file's bytes into the map.
Opened open(const std::string& zip, const ZipBounds& bounds = {}) {
    Opened opened;
    opened.read = readZip(
        zip, [&opened](ZipFile&& file) { opened.files[file.path] = std::move(file.bytes); }, bounds);
    return opened;
}

std::string level(char fill) { return std::string(540, fill); }

TEST(ZipReaderTest, ReadsStoredAndDeflatedFilesAndDropsTheFolderAroundThem) {
    // The repeated rows make a text of 2210 bytes that deflate packs with back-references, so the
    // reader has to copy from its own earlier output.
    std::string map = "S.......#\n";
    for (int i = 0; i < 200; ++i) {
        map += "..##..o.F.\n";
    }
    // Five entries but four files: the bare folder entry "pack/" is not counted. Stored and
    // deflated bodies are mixed.
    const Opened opened = open(zipOf({{"pack/", ""},
                                      {"pack/LEV.INI", "LEVELS\\A.LEV\r\nB.LEV\r\n", false},
                                      {"pack/LEVELS/A.LEV", level('\2')},
                                      {"pack/B.LEV", level('\0'), false},
                                      {"pack/maps/b.txt", map}}));
    ASSERT_EQ(opened.read.error, "");
    EXPECT_EQ(opened.read.filesRead, 4U);
    EXPECT_EQ(opened.read.topFolder, "pack");
    EXPECT_EQ(opened.files, (std::map<std::string, std::string>{{"LEV.INI", "LEVELS\\A.LEV\r\nB.LEV\r\n"},
                                                                {"LEVELS/A.LEV", level('\2')},
                                                                {"B.LEV", level('\0')},
                                                                {"maps/b.txt", map}}));
    // Two folders at the top are the game folder's own.
    const Opened two = open(zipOf({{"a/X.LEV", level('\1')}, {"b/Y.LEV", level('\1')}}));
    ASSERT_EQ(two.read.error, "");
    EXPECT_EQ(two.files.count("a/X.LEV"), 1U);
    EXPECT_EQ(two.read.topFolder, "");
}

TEST(ZipReaderTest, LeavesOutAFileDeclaringMoreThanAnyGameFileUnread) {
    // The body is a few bytes: a reader inflating it would find it broken.
    Entry huge{"LEVEL01.LEV", "", true, 1U << 30};
    huge.packed = "not deflate at all";
    // The small second file shows that leaving one out does not end the reading.
    const Opened opened = open(zipOf({huge, {"LEV.INI", "LEVEL01.LEV\r\n"}}));
    ASSERT_EQ(opened.read.error, "");
    ASSERT_EQ(opened.read.leftOut.size(), 1U);
    EXPECT_EQ(opened.read.leftOut[0],
              "\"LEVEL01.LEV\" (1073741824 bytes) was left out, far larger than any file the game reads");
    EXPECT_EQ(opened.files.size(), 1U);
}

TEST(ZipReaderTest, RefusesEveryHostileZipWholeWithItsReason) {
    const std::string zeros(4 << 20, '\0');
    // The body holds 4 MiB of zeros while both headers claim 540 bytes, so the reader has to
    // notice the excess while inflating.
    Entry bomb{"LEVEL01.LEV", zeros, true, 540};
    Entry stored_body{"Body.LEV", std::string(15 << 10, 'x'), false};
    // One 15 KiB body in the zip, claimed by 101 directory records: unpacked that would be about
    // 1.5 MiB.
    std::vector<Entry> shared{stored_body};
    for (int i = 0; i < 100; ++i) {
        Entry again{"L" + std::to_string(i) + ".LEV", stored_body.bytes, false};
        again.bodyOf = 0;
        shared.push_back(again);
    }
    // 2000 times "d/" is 4000 bytes, which with the file name stays below the 4096 allowed, so the
    // depth is what gets refused.
    std::string deep;
    for (int i = 0; i < 2000; ++i) {
        deep += "d/";
    }
    // Twenty parts of 250 bytes each keep to the limits on a name (255) and on depth (31), leaving
    // the path's length as the reason.
    std::string long_path(250, 'p');
    for (int i = 0; i < 19; ++i) {
        long_path += "/" + std::string(250, 'p');
    }
    std::vector<Entry> many;
    // One more than the 1000 allowed, with distinct names and empty bodies so that no other limit
    // is met.
    for (int i = 0; i < 1001; ++i) {
        many.push_back({"L" + std::to_string(i) + ".LEV", "", false});
    }
    Entry wrong_crc{"A.LEV", level('\1')};
    wrong_crc.crc = 1234;
    Entry encrypted{"A.LEV", level('\1')};
    // Bit 0 of the flags marks an entry as encrypted; the body itself stays plain.
    encrypted.flags = 1;
    Entry bzip2{"A.LEV", level('\1')};
    bzip2.method = 12;
    // 540 bytes lie in the zip and 600 are declared. Stored bytes are not packed, so the two sizes
    // must be equal.
    Entry short_stored{"A.LEV", level('\1'), false, 600};
    Entry short_deflated{"A.LEV", level('\1'), true, 600};
    Entry broken{"A.LEV", level('\1'), true};
    // The first three bits already name a block type that deflate reserves. The explicit length is
    // the number of bytes taken.
    broken.packed = std::string("\xff\xff\xff", 3);
    std::string outside = zipOf({{"A.LEV", level('\1')}});
    // The directory's offset starts at byte 16 of the 22-byte end record. Setting its second byte,
    // zero in so small a zip, to 0x40 moves the offset on by 16384.
    outside[outside.size() - 22 + 17] = '\x40';  // the directory said to lie past the end

    const struct {
        const char* what;
        std::string zip;
        std::string error;
    } cases[] = {
        {"one entry inflating far past its declared size", zipOf({bomb}),
         "\"LEVEL01.LEV\" inflates to more than the 540 bytes its header says"},
        {"a hundred entries sharing one stored body", zipOf(shared), "\"Body.LEV\" and \"L0.LEV\" overlap in the file"},
        {"a path 2,000 folders deep", zipOf({{deep + "X.LEV", level('\1')}}),
         "\"" + deep.substr(0, 80) + "...\" lies more than 31 folders deep"},
        {"a path of 5,020 bytes", zipOf({{long_path, level('\1')}}),
         "\"" + long_path.substr(0, 80) + "...\": a path holds at most 4096 bytes"},
        {"a name of 256 bytes", zipOf({{std::string(256, 'n'), level('\1')}}),
         "\"" + std::string(80, 'n') + "...\": a name holds at most 255 bytes"},
        {"a file and a folder of that name", zipOf({{"A", "x"}, {"A/B.LEV", level('\1')}}),
         "\"A\" is a file, and \"A/B.LEV\" needs a folder of that name"},
        {"a file and a folder entry of that name", zipOf({{"A", "x"}, {"A/", ""}}),
         "\"A\" is both a file and a folder"},
        {"a file twice", zipOf({{"A.LEV", level('\1')}, {"./A.LEV", level('\2')}}), "\"A.LEV\" is in the zip twice"},
        {"a name climbing out", zipOf({{"../X.LEV", level('\1')}}), "\"../X.LEV\" would lie outside the folder"},
        {"a name climbing out by backslashes", zipOf({{"a\\..\\..\\X.LEV", level('\1')}}),
         "\"a\\..\\..\\X.LEV\" would lie outside the folder"},
        {"an absolute name", zipOf({{"/etc/X.LEV", level('\1')}}), "\"/etc/X.LEV\" would lie outside the folder"},
        {"a drive's name", zipOf({{"C:X.LEV", level('\1')}}), "\"C:X.LEV\" would lie outside the folder"},
        {"1,001 files", zipOf(many), "it holds more than 1000 files"},
        {"files adding up past the bound",
         zipOf({{"A.LEV", std::string(900 << 10, 'a')}, {"B.LEV", std::string(900 << 10, 'b')}}),
         "its files add up to more than 1 MiB"},
        {"a wrong checksum", zipOf({wrong_crc}), "\"A.LEV\" is damaged: its checksum does not match"},
        {"an encrypted file", zipOf({encrypted}), "\"A.LEV\" is encrypted"},
        {"another packing", zipOf({bzip2}), "\"A.LEV\" is packed in a way the editor does not read (method 12)"},
        {"a stored file declaring another size", zipOf({short_stored}), "\"A.LEV\": its sizes disagree"},
        {"a deflated file shorter than it declares", zipOf({short_deflated}),
         "\"A.LEV\" inflates to fewer bytes than its header says"},
        {"a broken stream", zipOf({broken}), "\"A.LEV\" cannot be inflated: its data is broken"},
        {"a directory past the end", outside, "its directory lies outside the file"},
        {"no zip at all", std::string(200, 'P'), "it is not a zip file that can be read (no end record)"},
        {"a few bytes", "PK", "it is not a zip file that can be read (too short)"},
    };
    ZipBounds bounds;
    // A bound of 1 MiB lets two files of 900 KiB pass singly but not together.
    bounds.mostTotalBytes = 1 << 20;
    for (const auto& hostile : cases) {
        const Opened opened = open(hostile.zip, bounds);
        EXPECT_EQ(opened.read.error, hostile.error) << hostile.what;
        // A refusal may come after a file has been handed over, but no more than one, and the
        // check below keeps that one to 540 bytes.
        EXPECT_LE(opened.files.size(), 1U) << hostile.what;
        for (const auto& [path, bytes] : opened.files) {
            EXPECT_LE(bytes.size(), 540U) << hostile.what << ": " << path;
        }
    }
}

// What zlib inflates, ours inflates to the same bytes; a stream going past
// the bound stops there.
TEST(InflateTest, AgreesWithZlibAndStopsAtTheBound) {
    // A fixed seed gives the same inputs on each run, so a failing round can be repeated.
    std::mt19937 random(35);
    for (int round = 0; round < 40; ++round) {
        std::string bytes(static_cast<std::size_t>(random() % 70000), '\0');
        // A small alphabet gives data that packs well, a large one data that hardly packs; one
        // byte in eight or so is drawn from the full range regardless.
        const unsigned alphabet = 1 + random() % 255;
        for (char& byte : bytes) {
            byte = static_cast<char>(random() % 8 == 0 ? random() % 256 : random() % alphabet);
        }
        // Level 0 stores the bytes unpacked, and the others search for matches with growing
        // effort, so the same bytes arrive in differently built streams.
        for (const int level : {0, 1, 6, 9}) {
            std::string out;
            ASSERT_EQ(inflateRaw(deflated(bytes, level), bytes.size(), out), Inflated::kWhole) << round << " " << level;
            ASSERT_EQ(out, bytes) << round << " " << level;
            // For empty input `size() - 1` would wrap round to the largest size and be no bound at
            // all.
            if (!bytes.empty()) {
                // The exact size was enough above; one byte less must already stop it. `out` still
                // holds the full result here, so the size check also shows that old contents do
                // not remain.
                EXPECT_EQ(inflateRaw(deflated(bytes, level), bytes.size() - 1, out), Inflated::kTooLong);
                EXPECT_LE(out.size(), bytes.size() - 1);
            }
        }
    }
    std::string out;
    // 64 MiB of zeros against a bound of 540 bytes: the output must stay within the bound however
    // far the stream would go.
    EXPECT_EQ(inflateRaw(deflated(std::string(64 << 20, '\0'), 9), 540, out), Inflated::kTooLong);
    EXPECT_LE(out.size(), 540U);
    const std::string whole = deflated("some text, some text, some text");
    // A stream cut before its end counts as broken, even with ample room left, and is not taken
    // for a shorter whole one.
    EXPECT_EQ(inflateRaw(whole.substr(0, whole.size() - 1), 1000, out), Inflated::kBroken);
    EXPECT_EQ(inflateRaw("", 1000, out), Inflated::kBroken);
}

}  // namespace
}  // namespace quendrafel::maker
