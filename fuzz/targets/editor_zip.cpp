// A zip of arbitrary bytes opened as the editor's page opens one: unpacked by
// editorOpenZip into a folder of the page's memory folder, which
// editorOpenFolder then reads. Whatever
// the bytes, the folder holds only what the bounds allow, below it, and both
// answers are JSON. The same bytes as a raw deflate stream inflate as zlib
// inflates them, and never past the bound.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_support.hpp"
#include "services/file_system.hpp"
#include "services/files.hpp"
#include "services/memory_folder.hpp"
#include "tools/maker/inflate.hpp"
#include "tools/maker/zip_reader.hpp"

// Each input is first inflated by the maker's inflater and by zlib, and the two verdicts are
// compared. The same bytes then go through the zip opener: a small recursive JSON reader checks
// the answer, and a walk of the resulting folder tree holds it against the default ZipBounds. The
// JSON functions share one cursor, `at`, which stands just past what was read on success and has
// no fixed place after a failure. The memory folder outlives a call, so it is emptied around each
// input. A broken expectation ends in fail, which aborts the run.
extern "C" const char* editorOpenZip(const char* bytes, int size, const char* folder_name);
extern "C" const char* editorOpenFolder(const char* folder_name);

namespace {

namespace file_system = quendrafel::file_system;
using quendrafel::fuzz::fail;
using quendrafel::fuzz::printable;

// Whether `text` from `at` is one JSON value, and where it ends.
bool jsonValue(std::string_view text, std::size_t& at, int depth = 0);

// Skips only spaces and line feeds; a tab or a carriage return between tokens makes the answer
// count as no JSON.
void blanks(std::string_view text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) {
        ++at;
    }
}

bool jsonString(std::string_view text, std::size_t& at) {
    if (at >= text.size() || text[at] != '"') {
        return false;
    }
    for (++at; at < text.size(); ++at) {
        // Unsigned, so that bytes from 0x80 up do not compare as negative and fall under the
        // control character test below.
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"') {
            ++at;
            return true;
        }
        if (c < 0x20) {
            return false;
        }
        if (c == '\\') {
            ++at;
            if (at >= text.size()) {
                return false;
            }
            if (text[at] == 'u') {
                if (text.size() - at < 5) {
                    return false;
                }
                for (std::size_t i = 1; i <= 4; ++i) {
                    if (std::string_view("0123456789abcdefABCDEF").find(text[at + i]) == std::string_view::npos) {
                        return false;
                    }
                }
                at += 4;
            } else if (std::string_view("\"\\/bfnrt").find(text[at]) == std::string_view::npos) {
                return false;
            }
        }
    }
    return false;
}

bool jsonValue(std::string_view text, std::size_t& at, int depth) {
    blanks(text, at);
    // The outermost value has depth 0, so values up to depth 16 are read and deeper ones refused,
    // which bounds the recursion.
    if (at >= text.size() || depth > 16) {
        return false;
    }
    const char c = text[at];
    if (c == '"') {
        return jsonString(text, at);
    }
    if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        ++at;
        blanks(text, at);
        // An empty object or array is settled here, so inside the loop a member must follow the
        // opening bracket and every comma: "[1,]" fails because no value starts at "]".
        if (at < text.size() && text[at] == close) {
            ++at;
            return true;
        }
        for (;;) {
            if (c == '{') {
                blanks(text, at);
                if (!jsonString(text, at)) {
                    return false;
                }
                blanks(text, at);
                if (at >= text.size() || text[at++] != ':') {
                    return false;
                }
            }
            if (!jsonValue(text, at, depth + 1)) {
                return false;
            }
            blanks(text, at);
            if (at >= text.size()) {
                return false;
            }
            if (text[at] == close) {
                ++at;
                return true;
            }
            if (text[at++] != ',') {
                return false;
            }
        }
    }
    for (const std::string_view word : {"true", "false", "null"}) {
        // Only the prefix is matched. In "truex" the cursor stops at the x, which the caller then
        // refuses.
        if (text.substr(at, word.size()) == word) {
            at += word.size();
            return true;
        }
    }
    // Whole numbers only: "1.5" is read up to the point, and the caller fails on what is left.
    const std::size_t start = at;
    if (at < text.size() && text[at] == '-') {
        ++at;
    }
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ++at;
    }
    // Without a digit or a sign the first test fails, which also keeps `at - 1` from running below
    // zero; the second refuses a lone "-".
    return at > start && text[at - 1] != '-';
}

void checkJson(const char* what, std::string_view text) {
    std::size_t at = 0;
    // Blanks may follow the value but nothing else may, so "{} x" is refused although "{}" reads
    // well.
    if (!jsonValue(text, at) || (blanks(text, at), at != text.size())) {
        fail(std::string(what) + " answered no JSON: " + printable(text.substr(0, 400)));
    }
}

// What lies below `folder` (`relative` its path below the folder opened,
// `depth` its parts), as the bounds allow it: never too deep or too large.
struct Walked {
    // One Walked is passed down the whole recursion, so both sums cover the tree and not a single
    // folder.
    std::uint64_t total = 0;
    std::size_t files = 0;
};
void walkFolder(const std::string& folder, const std::string& relative, std::size_t depth, Walked& walked) {
    const quendrafel::maker::ZipBounds bounds;
    // A folder that cannot be listed counts as empty.
    for (const std::string& name : file_system::folderNames(folder).value_or(std::vector<std::string>{})) {
        const std::string path = folder + "/" + name;
        const std::string below = relative.empty() ? name : relative + "/" + name;
        // `depth` counts the parts above this name, so a name directly in the opened folder has 1
        // part. The test comes before the descent, so the recursion goes no deeper than mostParts.
        if (depth + 1 > bounds.mostParts || below.size() > 4096 || name.size() > bounds.longestPart) {
            fail("the zip made " + printable(below));
        }
        const file_system::Entry entry = file_system::lookAt(path);
        if (entry.kind == file_system::EntryKind::Folder) {
            walkFolder(path, below, depth + 1, walked);
        } else if (entry.kind == file_system::EntryKind::File) {
            ++walked.files;
            // No content is asked for, as only the size matters here.
            const std::uint64_t size = quendrafel::readFileStart(path, 0).size;
            if (size > bounds.mostFileBytes) {
                fail("the zip made a file of " + std::to_string(size) + " bytes");
            }
            walked.total += size;
        } else {
            fail("the zip made something other than a file or a folder: " + printable(below));
        }
    }
}

void checkFolder(const std::string& folder) {
    const quendrafel::maker::ZipBounds bounds;
    Walked walked;
    walkFolder(folder, "", 0, walked);
    if (walked.files > bounds.mostFiles || walked.total > bounds.mostTotalBytes) {
        fail("the zip made " + std::to_string(walked.files) + " files of " + std::to_string(walked.total) + " bytes");
    }
    // Nothing beside it: the folder holds all that the zip made.
    if (file_system::folderNames("/").value_or(std::vector<std::string>{}) != std::vector<std::string>{"open"} &&
        walked.files > 0) {
        // Reached only when the walk found a file and "/" lists anything but the single name
        // "open".
        fail("the zip made files outside its folder");
    }
}

// zlib's verdict on a raw deflate stream inflated into `most_bytes` + 1 bytes.
quendrafel::maker::Inflated zlibInflate(std::string_view in, std::size_t most_bytes, std::string& out) {
    // The spare byte tells a full result from one that is too long: with a bound of 540, a stream
    // of 540 bytes stops at 540, while a longer one fills all 541.
    out.assign(most_bytes + 1, '\0');
    z_stream stream{};
    // Negative window bits make zlib expect raw deflate data, without header or checksum, with a
    // window of 2^15 bytes.
    inflateInit2(&stream, -15);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    // Tested before the status, because a stream cut off by the full buffer does not end with
    // Z_STREAM_END and would otherwise pass for broken.
    if (out.size() > most_bytes) {
        return quendrafel::maker::Inflated::kTooLong;
    }
    return status == Z_STREAM_END ? quendrafel::maker::Inflated::kWhole : quendrafel::maker::Inflated::kBroken;
}

void checkInflate(std::string_view bytes) {
    // Indexed by the value of Inflated, so the order must follow that enum.
    static const char* const kNames[] = {"whole", "too long", "broken"};
    // A stream of 3 bytes is too long for the bound 0 and whole for the other two, so one input
    // can reach both verdicts.
    for (const std::size_t most : {std::size_t{0}, std::size_t{540}, std::size_t{1} << 16}) {
        std::string ours;
        std::string theirs;
        const quendrafel::maker::Inflated got = quendrafel::maker::inflateRaw(bytes, most, ours);
        const quendrafel::maker::Inflated wanted = zlibInflate(bytes, most, theirs);
        if (ours.size() > most) {
            fail("inflating held " + std::to_string(ours.size()) + " bytes past the bound " + std::to_string(most));
        }
        if (got != wanted) {
            fail("inflating " + printable(bytes.substr(0, 200)) + " up to " + std::to_string(most) + ": " +
                 kNames[static_cast<int>(got)] + ", zlib says " + kNames[static_cast<int>(wanted)]);
        }
        // Bytes are compared only for whole streams; what a refused one leaves in the output is
        // held to the bound alone.
        if (got == quendrafel::maker::Inflated::kWhole && ours != theirs) {
            fail("inflating " + printable(bytes.substr(0, 200)) + " gives other bytes than zlib");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = quendrafel::fuzz::bytesOf(data, size);
    checkInflate(bytes);

    const std::string folder = "/open";
    quendrafel::memory_folder::clear();
    const std::string opened = editorOpenZip(bytes.data(), static_cast<int>(bytes.size()), folder.c_str());
    checkJson("editorOpenZip", opened);
    // Checked whatever the answer was, so files left behind by a refused zip must keep the bounds
    // too.
    checkFolder(folder);
    // The answer must start with exactly one of two keys, and the folder is read back only after
    // "files".
    if (opened.rfind("{\"files\":", 0) == 0) {
        checkJson("editorOpenFolder", editorOpenFolder(folder.c_str()));
    } else if (opened.rfind("{\"error\":", 0) != 0) {
        fail("editorOpenZip answered " + printable(opened));
    }
    quendrafel::memory_folder::clear();
    return 0;
}
