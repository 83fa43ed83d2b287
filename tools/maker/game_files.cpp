/*
 * Reads a level list and the files its names lead to, and turns each failure into the fatal error
 * the game would stop with and a sentence saying why. Lookup comes first and settles whether a
 * name is usable, missing or refused; only a found file goes on to be opened. Results come back as
 * values, not exceptions, so a caller has to look at fatalError or outcome before it uses names or
 * bytes.
 */
#include "tools/maker/game_files.hpp"

#include <algorithm>
#include <cstdio>

#include "services/file_system.hpp"
#include "services/files.hpp"

namespace quendrafel::maker {

namespace {

// Watches the bytes the items are read from, for the note on line ends.
class LineEndWatch : public ByteSource {
public:
    explicit LineEndWatch(ByteSource& source) : source_(source) {}
    int peek() override { return source_.peek(); }
    // Judges a byte only when it is taken, so peeking at it several times counts it once. A line
    // feed as the very first byte counts as lone, since previous_ starts at -1.
    void take() override {
        const int c = source_.peek();
        if (c == '\n') {
            loneLineFeed = loneLineFeed || previous_ != '\r';
            lineBreak = lineBreak || previous_ == '\r';
        }
        previous_ = c;
        source_.take();
    }

    bool loneLineFeed = false;
    bool lineBreak = false;

private:
    ByteSource& source_;
    int previous_ = -1;
};

// Meant for a path that was found but would not open. That is why an entry of kind None can be
// called a link that leads nowhere.
std::string describeFile(const std::filesystem::path& path) {
    switch (file_system::lookAt(path.string()).kind) {
        case file_system::EntryKind::Folder:
            return path.string() + " is a folder";
        case file_system::EntryKind::Other:
            return path.string() + " is not a regular file (a FIFO, a device or a socket)";
        case file_system::EntryKind::File:
            return path.string() + " cannot be read";
        case file_system::EntryKind::None:
            break;
    }
    return path.string() + " is a symbolic link that leads nowhere";
}

std::string errorName(int code) {
    switch (code) {
        case kBadFileName:
            return "fatal error 64 (bad file name)";
        case kAccessRefused:
            return "fatal error 75 (access refused)";
        case kPathNotFound:
            return "fatal error 76 (path not found)";
        default:
            return "fatal error " + std::to_string(code);
    }
}

// Takes the file by value and hands it back, so the path already set in it stays with the error.
GameFile stops(GameFile file, int code, const std::string& why) {
    file.outcome = GameFile::Outcome::kStops;
    file.fatalError = code;
    file.problem = why + ": " + errorName(code);
    return file;
}

// Opens a file that is there as the game opens it.
GameFile openFound(GameFile file, std::size_t most) {
    FileStart start = readFileStart(file.path.string(), most);
    if (start.error != 0) {
        // Worded before the file is moved: inside the call below, the path could already be gone
        // when describeFile reads it.
        const std::string why = describeFile(file.path);
        return stops(std::move(file), start.error, why);
    }
    file.outcome = GameFile::Outcome::kRead;
    file.bytes = std::move(start.bytes);
    file.size = start.size;
    return file;
}

}  // namespace

LevelList readLevelList(ByteSource& source) {
    LevelList list;
    LineEndWatch watch(source);
    // The items are read through the watch, not the source, or no line end would be noticed.
    while (!atEndOfItems(watch)) {
        ItemRead read = readItemFrom(watch, longestName());
        if (read.error != 0) {
            list.fatalError = read.error;
            list.fatalReason = read.reason;
            break;
        }
        // Tested after a further name has been read, so a list of exactly kMostLevels names passes
        // and only one more stops it. The names read so far stay in the list.
        if (list.names.size() == static_cast<std::size_t>(kMostLevels)) {
            list.fatalError = kIndexOutOfRange;
            list.fatalReason = "index out of range: the list holds more than " + std::to_string(kMostLevels) + " names";
            break;
        }
        list.names.push_back(std::move(read.item));
    }
    // A list that mixes both kinds of line end, such as "A\nB\r\n", sets both flags and gets no
    // note.
    list.unixLineEnds = watch.loneLineFeed && !watch.lineBreak;
    return list;
}

LevelList readLevelList(std::string_view bytes) {
    BytesInMemory source(bytes);
    return readLevelList(source);
}

std::optional<LevelList> readLevelListFile(const std::filesystem::path& path) {
    // A bare file name has no parent path, so its folder is the current one.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const FileLookup lookup = lookUpFile(path.filename().string(), folder.string());
    if (lookup.outcome != FileLookup::Outcome::Found) {
        return std::nullopt;
    }
    FileReader reader;
    // A list that is there but cannot be opened comes back with an error and no names, unlike one
    // not found, which gives nothing at all.
    if (const int error = reader.open(lookup.path)) {
        LevelList list;
        list.fatalError = error;
        list.fatalReason = describeFile(lookup.path);
        return list;
    }
    return readLevelList(reader);
}

GameFile readGameFile(const std::filesystem::path& folder, std::string_view name, std::size_t most) {
    const FileLookup lookup = lookUpFile(name, folder.string());
    GameFile file;
    file.path = lookup.path;
    const int error = lookupError(lookup, FileUse::Bytes);
    switch (lookup.outcome) {
        case FileLookup::Outcome::Found:
            return openFound(std::move(file), most);
        case FileLookup::Outcome::Missing:
            // Missing has two results: without an error the file keeps its default outcome,
            // kMissing; with one, the game stops, as it cannot create the file.
            if (error != 0) {
                return stops(std::move(file), error,
                             "the file does not exist, and the game creates no file behind a linked folder");
            }
            return file;
        case FileLookup::Outcome::BadName:
            return stops(std::move(file), error, "the name is empty or holds * or ?");
        case FileLookup::Outcome::Outside:
            return stops(std::move(file), error,
                         "the name leads out of the game folder (it is absolute, or its \"..\" climb above it)");
        case FileLookup::Outcome::NoFolder:
            return stops(std::move(file), error, "the folder " + lookup.path + " does not exist");
        case FileLookup::Outcome::Unnameable:
            return stops(std::move(file), error, "no file can have this name (it holds a NUL byte or is too long)");
    }
    return file;
}

GameFile readFileAt(const std::filesystem::path& path, std::size_t most) {
    GameFile file;
    file.path = path;
    const file_system::Entry entry = file_system::lookAt(path.string());
    // Only a path with neither a file nor a link counts as missing. A link that leads nowhere goes
    // on to openFound, which reports it.
    if (entry.kind == file_system::EntryKind::None && !entry.link) {
        return file;
    }
    return openFound(std::move(file), most);
}

GameFile readStream(std::FILE* stream, std::size_t most) {
    GameFile file;
    file.outcome = GameFile::Outcome::kRead;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        // The bytes kept never exceed `most`, so the subtraction cannot wrap. With `most` 540 and
        // 5000 bytes of input, the first block of 4096 adds 540 and the rest add none, while size
        // still reaches 5000.
        file.bytes.append(buffer, std::min(got, most - file.bytes.size()));
        file.size += got;
    }
    return file;
}

std::string shownName(std::string_view name) {
    std::string text;
    for (const char c : name) {
        // Where char is signed, a byte such as 0x9B would be negative and would index the digits
        // out of range; as unsigned it gives "\x9b".
        const auto code = static_cast<unsigned char>(c);
        if (c == '\\') {
            text += "\\\\";
        } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            // The first digit is made a std::string because adding a char to a bare literal would
            // move the pointer instead of joining text.
            text += "\\x" + std::string(1, "0123456789abcdef"[code >> 4]) + "0123456789abcdef"[code & 15];
        } else {
            text += c;
        }
    }
    return text;
}

std::string quotedName(std::string_view name) { return "\"" + shownName(name) + "\""; }

}  // namespace quendrafel::maker
