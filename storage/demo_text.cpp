// A demo as text and back again; the files on disk are demo_file.cpp's.
#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_set>

#include "storage/demo_file.hpp"

namespace quendrafel {

namespace {

constexpr std::string_view kVersionWord = "quendrafel-demo";
// A read number of more than 15 digits would be a game of millennia.
constexpr std::size_t kLongestNumber = 15;
constexpr std::size_t kLongestLine = 1U << 16U;
constexpr int kLargestErrorCode = 65535;

// A row ties a key to its word in the text.
struct NamedKey {
    std::string_view name;
    KeyPress key;
};

// Read both ways, by keyToken to write and by keyOf to read, so a row added here works in both. A
// blank needs its name because wordsOf would cut the line at it.
constexpr std::array<NamedKey, 9> kNamedKeys{{
    {"esc", characterKey('\x1b')},
    {"enter", characterKey('\r')},
    {"space", characterKey(' ')},
    {"tab", characterKey('\t')},
    {"backspace", characterKey('\b')},
    {"up", scanKey(kScanUp)},
    {"down", scanKey(kScanDown)},
    {"left", scanKey(kScanLeft)},
    {"right", scanKey(kScanRight)},
}};

struct EndWord {
    std::string_view word;
    EndReason reason;
};

constexpr std::array<EndWord, 5> kEndWords{{
    {"victory", EndReason::Victory},
    {"defeat", EndReason::Defeat},
    {"escape", EndReason::Escape},
    {"closed", EndReason::Closed},
    {"error", EndReason::Error},
}};

std::string_view endWord(EndReason reason) {
    for (const auto& [word, known] : kEndWords) {
        if (known == reason) {
            return word;
        }
    }
    return "error";
}

// The character decides, and the scan code counts only when the character is 0. So a key typed as
// y with scan code 21 is written "y", and the text does not keep that scan code.
std::string keyToken(KeyPress key) {
    for (const auto& [name, named] : kNamedKeys) {
        if (named.character == key.character && (key.character != 0 || named.scanCode == key.scanCode)) {
            return std::string(name);
        }
    }
    if (key.character > 32 && key.character < 127) {
        return std::string(1, static_cast<char>(key.character));
    }
    // Written in decimal without padding, as wholeNumber refuses leading zeros: character 132
    // becomes "chr132".
    if (key.character != 0) {
        return "chr" + std::to_string(key.character);
    }
    return "scan" + std::to_string(key.scanCode);
}

}  // namespace

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes. Blanks are
// escaped to keep the name one word for wordsOf, and % itself so that unescapedName can undo it:
// "my file%" becomes "my%20file%25".
std::string escapedName(std::string_view name) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 32 && byte < 127 && byte != '%') {
            text += c;
        } else {
            text += '%';
            text += kHex[byte >> 4U];
            text += kHex[byte & 15U];
        }
    }
    return text;
}

namespace {

// Keeps leading zeros, since checksumOf takes exactly 16 digits: 255 becomes "00000000000000ff".
std::string hex64(std::uint64_t value) {
    std::array<char, 16> digits{};
    for (int i = 15; i >= 0; --i) {
        digits[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15U];
        value >>= 4U;
    }
    return {digits.data(), digits.size()};
}

// A line cut into words at blanks and tabs.
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// A whole number of plain digits, without sign or leading zero.
std::optional<std::uint64_t> wholeNumber(std::string_view word, std::size_t longest = kLongestNumber) {
    // One spelling for each number: "0" passes, "07" does not. The default of 15 digits also stays
    // far below the 64-bit limit.
    if (word.empty() || word.size() > longest || (word.size() > 1 && word[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character that is no digit, so "12x" is caught only by
    // comparing end.
    if (error != std::errc{} || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

// The inverse of keyToken: names first, then a single character, then a chr or scan code.
std::optional<KeyPress> keyOf(std::string_view word) {
    for (const auto& [name, key] : kNamedKeys) {
        if (word == name) {
            return key;
        }
    }
    if (word.size() == 1) {
        const auto c = static_cast<unsigned char>(word[0]);
        return c > 32 && c < 127 ? std::optional<KeyPress>{characterKey(word[0])} : std::nullopt;
    }
    const bool is_character = word.starts_with("chr");
    if (!is_character && !word.starts_with("scan")) {
        return std::nullopt;
    }
    // Three digits reach 999, so the byte's range is checked as well. "scan0" passes but "chr0"
    // does not, because character 0 stands for a key without a character.
    const auto code = wholeNumber(word.substr(is_character ? 3 : 4), 3);
    if (!code || *code > 255 || (is_character && *code == 0)) {
        return std::nullopt;
    }
    const auto byte = static_cast<std::uint8_t>(*code);
    return is_character ? KeyPress{byte, 0} : KeyPress{0, byte};
}

// Takes any byte written as an escape, even one that needed none, and hex digits of either case:
// "%41" gives A.
std::optional<std::string> unescapedName(std::string_view word) {
    std::string name;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            name += word[i];
            continue;
        }
        unsigned value = 0;
        // The % and its two digits must fit: in "a%2" the % is at 1, and 1 + 3 is more than 3.
        if (i + 3 > word.size()) {
            return std::nullopt;
        }
        const auto [end, error] = std::from_chars(word.data() + i + 1, word.data() + i + 3, value, 16);
        if (error != std::errc{} || end != word.data() + i + 3) {
            return std::nullopt;
        }
        name += static_cast<char>(value);
        i += 2;
    }
    return name;
}

// Exactly 16 digits, as hex64 writes them, so the value cannot overflow 64 bits. Capital letters
// are read too.
std::optional<std::uint64_t> checksumOf(std::string_view word) {
    if (word.size() != 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    if (error != std::errc{} || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

std::string beyondAWeek(std::uint64_t read) {
    return "read " + std::to_string(read) + " could not come in a week of play (at most " +
           std::to_string(kMostDemoReads) + " reads)";
}

// Takes the text line by line: nextLine cuts a line, wordsOf splits it, and the first word picks
// the method that checks it and adds to demo_. Those methods return nothing; a fault goes into
// error_ through fail, and run looks there after each of them. One object serves one run, as run
// moves demo_ out, and the text must outlive it.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    DemoParse run() {
        std::string_view line;
        if (!nextLine(line)) {
            return failAt(1, "empty: not a demo file (it starts with \"quendrafel-demo 1\")");
        }
        const auto version_words = wordsOf(line);
        if (version_words.size() != 2 || version_words[0] != kVersionWord) {
            return failAt(lineNumber_, "not a demo file: the first line is not \"quendrafel-demo 1\"");
        }
        if (version_words[1] != std::to_string(kDemoVersion)) {
            return failAt(lineNumber_, "demo version " + std::string(version_words[1]) + " is not known (version " +
                                           std::to_string(kDemoVersion) + " is)");
        }
        bool ended = false;
        while (nextLine(line)) {
            // nextLine returns true even for a line it refuses, so its fault must be seen before
            // the words are used.
            if (!error_.empty()) {
                break;
            }
            const auto words = wordsOf(line);
            // Skipped before the check for the end, so blank lines and comments may still follow
            // the end line.
            if (words.empty() || words[0].front() == '#') {
                continue;
            }
            if (ended) {
                return failAt(lineNumber_, "a line after the end line");
            }
            if (words[0] == "option") {
                optionLine(words);
            } else if (words[0] == "file" || words[0] == "new") {
                fileLine(words);
            } else if (words[0] == "end") {
                endLine(words);
                ended = true;
            } else {
                keyLine(words);
            }
            if (!error_.empty()) {
                break;
            }
        }
        // Before the check for the end line, so that the fault itself is reported and not a
        // truncated demo. This also catches a fault nextLine found in the first line when no other
        // line follows.
        if (!error_.empty()) {
            return failAt(errorLine_, error_);
        }
        if (!ended) {
            return failAt(lineNumber_ + 1, "truncated: the end line is missing");
        }
        return DemoParse{std::move(demo_), 0, {}};
    }

private:
    DemoParse failAt(int line, std::string message) { return DemoParse{std::nullopt, line, std::move(message)}; }

    void fail(std::string message) {
        error_ = std::move(message);
        errorLine_ = lineNumber_;
    }

    // Lines count from 1, and a newline at the very end starts no further line: "a\nb\n" and
    // "a\nb" both give two.
    bool nextLine(std::string_view& line) {
        if (position_ >= text_.size()) {
            return false;
        }
        ++lineNumber_;
        std::size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos) {
            end = text_.size();
        }
        line = text_.substr(position_, end - position_);
        position_ = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > kLongestLine) {
            fail("a line of more than " + std::to_string(kLongestLine) + " bytes");
        } else if (line.find('\0') != std::string_view::npos) {
            fail("a NUL byte: not a text file");
        }
        return true;
    }

    void optionLine(const std::vector<std::string_view>& words) {
        if (!demo_.files.empty() || !demo_.reads.empty()) {
            return fail("an option line after the files or keys: options come first");
        }
        if (words.size() != 2 ||
            words[1].find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string_view::npos) {
            return fail("an option line is \"option NAME\", the name in lower-case letters, digits and -");
        }
        if (!optionsSeen_.emplace(words[1]).second) {
            return fail("the option " + std::string(words[1]) + " is named twice");
        }
        demo_.options.emplace_back(words[1]);
    }

    void fileLine(const std::vector<std::string_view>& words) {
        if (!demo_.reads.empty()) {
            return fail("a file line after the keys: files come first");
        }
        const bool created = words[0] == "new";
        if (words.size() != (created ? 2U : 3U)) {
            return fail(created ? "a new line is \"new NAME\"" : "a file line is \"file CHECKSUM NAME\"");
        }
        DemoFile file;
        file.created = created;
        if (!created) {
            const auto checksum = checksumOf(words[1]);
            if (!checksum) {
                return fail("the checksum \"" + std::string(words[1]) + "\" is not 16 hexadecimal digits");
            }
            file.checksum = *checksum;
        } else {
            // A new line carries no checksum, so the file gets that of no bytes at all.
            file.checksum = fnv1a64({});
        }
        const auto name = unescapedName(words.back());
        if (!name) {
            return fail("the name \"" + std::string(words.back()) + "\" holds a % not followed by two hex digits");
        }
        // Compares the unescaped name, so "a" and "%61" count as the same file.
        if (!filesSeen_.emplace(*name).second) {
            return fail("the file " + std::string(words.back()) + " is named twice");
        }
        file.name = *name;
        demo_.files.push_back(std::move(file));
    }

    void keyLine(const std::vector<std::string_view>& words) {
        const auto read = wholeNumber(words[0]);
        if (!read) {
            return fail("\"" + std::string(words[0]) + "\" is neither a read number nor a known line");
        }
        if (*read == 0) {
            return fail("read 0: reads count from 1");
        }
        if (*read > kMostDemoReads) {
            return fail(beyondAWeek(*read));
        }
        // Equal numbers are refused too, so one read has all its keys on one line; endLine relies
        // on the last read being the highest.
        if (!demo_.reads.empty() && *read <= demo_.reads.back().read) {
            return fail("read " + std::to_string(*read) + " comes after read " +
                        std::to_string(demo_.reads.back().read) + ": reads must rise");
        }
        if (words.size() < 2) {
            return fail("read " + std::to_string(*read) + " has no key");
        }
        DemoRead entry{*read, {}};
        for (std::size_t i = 1; i < words.size(); ++i) {
            const auto key = keyOf(words[i]);
            if (!key) {
                return fail("\"" + std::string(words[i]) + "\" is not a key");
            }
            entry.keys.push_back(*key);
        }
        demo_.reads.push_back(std::move(entry));
    }

    // next walks over the words, and each optional part moves it on. In "end error 7 120" the code
    // 7 is word 2 and the reads, 120, word 3; in "end closed 45 wait" the reads are word 2.
    void endLine(const std::vector<std::string_view>& words) {
        static constexpr const char* kForm =
            "an end line is \"end victory|defeat|escape|closed READS\", \"end closed READS wait\" or \"end error "
            "CODE READS\", and \"picture CHECKSUM\" after it";
        if (words.size() < 3) {
            return fail(kForm);
        }
        DemoEnd end;
        bool known = false;
        for (const auto& [word, reason] : kEndWords) {
            if (words[1] == word) {
                end.reason = reason;
                known = true;
            }
        }
        if (!known) {
            return fail("\"" + std::string(words[1]) + "\" is not a way a game ends");
        }
        std::size_t next = 2;
        if (end.reason == EndReason::Error) {
            const auto code = wholeNumber(words[next], 5);
            if (!code || *code == 0 || *code > kLargestErrorCode) {
                return fail("\"" + std::string(words[next]) + "\" is not an error code");
            }
            end.errorCode = static_cast<int>(*code);
            ++next;
        }
        if (next >= words.size()) {
            return fail(kForm);
        }
        const auto reads = wholeNumber(words[next]);
        if (!reads) {
            return fail("\"" + std::string(words[next]) + "\" is not a number of reads");
        }
        if (*reads > kMostDemoReads) {
            return fail(beyondAWeek(*reads));
        }
        end.reads = *reads;
        ++next;
        // Only a closed game takes this word; after any other end it stays unread, and the last
        // form check refuses the line.
        if (end.reason == EndReason::Closed && next < words.size() && words[next] == "wait") {
            end.inWait = true;
            ++next;
        }
        // Both words must be the last two, so a picture without its checksum falls through to the
        // form error.
        if (next + 2 == words.size() && words[next] == "picture") {
            end.picture = checksumOf(words[next + 1]);
            if (!end.picture) {
                return fail("the picture's checksum \"" + std::string(words[next + 1]) +
                            "\" is not 16 hexadecimal digits");
            }
            next += 2;
        }
        if (next != words.size()) {
            return fail(kForm);
        }
        // The end may come later than the last keys, as reads without keys have no line, but not
        // before them.
        if (!demo_.reads.empty() && end.reads < demo_.reads.back().read) {
            return fail("the game ends after read " + std::to_string(end.reads) + ", but read " +
                        std::to_string(demo_.reads.back().read) + " has keys");
        }
        demo_.end = end;
    }

    std::string_view text_;
    std::size_t position_ = 0;
    int lineNumber_ = 0;
    Demo demo_;
    // Each name once: looked up in these, not in the lists, so that a long
    // demo reads in linear time.
    std::unordered_set<std::string> optionsSeen_;
    std::unordered_set<std::string> filesSeen_;
    std::string error_;
    int errorLine_ = 0;
};

}  // namespace

// Unsigned arithmetic wraps at 64 bits, which the hash needs. The cast matters as well: a signed
// char from 128 up would spread its sign over the upper bits and change the result. No bytes give
// the starting value.
std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

// The parts stand in the order endLine reads them. An error 7 after 120 reads gives "error 7 120";
// the picture, if there is one, comes last.
std::string endText(const DemoEnd& end) {
    std::string text(endWord(end.reason));
    if (end.reason == EndReason::Error) {
        text += ' ' + std::to_string(end.errorCode);
    }
    text += ' ' + std::to_string(end.reads);
    if (end.reason == EndReason::Closed && end.inWait) {
        text += " wait";
    }
    if (end.picture) {
        text += " picture " + hex64(*end.picture);
    }
    return text;
}

// Leaves out reads, wait and picture, so ends that differ only in these get the same text.
std::string endName(const DemoEnd& end) {
    std::string text(endWord(end.reason));
    if (end.reason == EndReason::Error) {
        text += ' ' + std::to_string(end.errorCode);
    }
    return text;
}

// Options, files, reads and end go out in the order the Parser insists on. Nothing is checked
// here: parseDemo takes the text back only if the reads rise and each has a key.
std::string writeDemo(const Demo& demo) {
    std::string text = std::string(kVersionWord) + ' ' + std::to_string(kDemoVersion) + '\n';
    for (const std::string& option : demo.options) {
        text += "option " + option + '\n';
    }
    for (const DemoFile& file : demo.files) {
        if (file.created) {
            text += "new " + escapedName(file.name) + '\n';
        } else {
            text += "file " + hex64(file.checksum) + ' ' + escapedName(file.name) + '\n';
        }
    }
    for (const DemoRead& read : demo.reads) {
        text += std::to_string(read.read);
        for (const KeyPress key : read.keys) {
            text += ' ' + keyToken(key);
        }
        text += '\n';
    }
    text += "end " + endText(demo.end) + '\n';
    return text;
}

DemoParse parseDemo(std::string_view text) {
    if (text.size() > kLargestDemoBytes) {
        return DemoParse{std::nullopt, 0,
                         "larger than " + std::to_string(kLargestDemoBytes >> 20U) + " MB: not a demo"};
    }
    return Parser(text).run();
}

}  // namespace quendrafel
