// The record in the player's copy of the campaign (.quendrafel-copy), which
// anyone may have edited: its reader, and a start of --campaign over it. The
// reader's map, written out again line by line, reads back the same; and
// whatever the record says, a start touches nothing outside the copy, never
// a file of the player's, and leaves a copy that the next start takes as it
// is (quietly, or renewed, or kept as the player's).
//
// The input is the record's text.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "launch/campaign.hpp"

namespace {

namespace fs = std::filesystem;
using quendrafel::fuzz::fail;
using quendrafel::fuzz::printable;

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Every file under `root` with its content, but for the copy's own record.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().filename() != quendrafel::launch::kCopyRecordName) {
            files[fs::relative(entry.path(), root).string()] = contentOf(entry.path());
        }
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    quendrafel::fuzz::enterScratchFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendrafel::launch;
    const std::string text(quendrafel::fuzz::bytesOf(data, size));

    const auto record = parseCopyRecord(text);
    std::string again;
    for (const auto& [name, prints] : record) {
        if (name.empty() || prints.empty()) {
            fail("an empty name or no fingerprint read from \"" + printable(text) + "\"");
        }
        for (const std::string& print : prints) {
            again += print + " " + name + "\n";
        }
    }
    if (parseCopyRecord(again) != record) {
        fail("the record read, written again, reads differently: \"" + printable(text) + "\"");
    }

    // A start over the record, in a data folder of the player's.
    fs::remove_all("data");
    fs::remove_all("shipped");
    fs::create_directories("shipped");
    write("shipped/LEV.INI", "LEVEL01.LEV\r\nLEVEL02.LEV\r\n");
    write("shipped/LEVEL01.LEV", std::string(540, '\1'));
    write("shipped/LEVEL02.LEV", std::string(540, '\2'));
    const fs::path copy = "data/quendrafel/campaign";
    fs::create_directories(copy / "own");
    write(copy / "LEV.INI", "LEVEL01.LEV\r\n");
    write(copy / "LEVEL01.LEV", std::string(540, '\0'));
    write(copy / "MINE.LEV", "mine");
    write(copy / "own" / "A.LEV", "mine too");
    write("data/quendrafel/beside.txt", "mine");
    write("outside.txt", "mine");
    write(copy / kCopyRecordName, text);
    const auto players = filesUnder("data");

    const CampaignCopy first = preparePlayerCopy("shipped", copy);
    if (first.folder != copy) {
        fail("no copy to play (" + first.message + ") for the record \"" + printable(text) + "\"");
    }
    for (const auto& [name, content] : players) {
        const bool shipped = name.rfind("quendrafel/campaign/", 0) == 0 &&
                             fs::exists("shipped" / fs::path(name).filename()) &&
                             fs::path(name).parent_path() == "quendrafel/campaign";
        const auto now = filesUnder("data");
        if (!shipped && (now.count(name) == 0 || now.at(name) != content)) {
            fail("the player's " + name + " changed for the record \"" + printable(text) + "\"");
        }
    }
    if (contentOf("outside.txt") != "mine") {
        fail("a file outside the copy changed for the record \"" + printable(text) + "\"");
    }
    const auto after = filesUnder("data");
    const CampaignCopy second = preparePlayerCopy("shipped", copy);
    if (second.folder != copy || (!second.message.empty() && second.message.find("you changed") == std::string::npos) ||
        filesUnder("data") != after) {
        fail("the next start does not take the copy as it is (" + second.message + ") for the record \"" +
             printable(text) + "\"");
    }
    return 0;
}
