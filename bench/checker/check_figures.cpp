// The checker's figures over random levels and campaigns: how many of each
// verdict, the longest and the mean time of one level's check, and the most
// memory the process held. With --write DIR it also writes the levels (one
// file a level, a folder a campaign) for another build's `check` to read.
//   check_figures [LEVELS_PER_FAMILY [CAMPAIGNS [--write DIR]]]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tools/maker/check_printing.hpp"
#include "tools/maker/level_check.hpp"
#include "tools/maker/random_levels.hpp"

namespace {

namespace fs = std::filesystem;
namespace maker = quendrafel::maker;

// Times maker::checkLevel on generated levels, family by family, then maker::checkLevelList on
// generated campaigns that it first writes to disk. Each report goes through count into a Tally,
// which print turns into totals and percentages. One generator, seeded with this constant,
// supplies the families first and the campaigns after them, so the campaigns can depend on how
// many levels were drawn before.
constexpr std::uint64_t kSeed = 20270103;

struct Tally {
    std::map<std::string, int> verdicts;
    int levels = 0;
    double longest_s = 0;
    double total_s = 0;
};

// The fixed text for kCompletableAtCost puts all levels of that verdict in one row of the tally.
void count(Tally& tally, const maker::LevelReport& report, double seconds) {
    ++tally.verdicts[report.verdict == maker::Verdict::kCompletableAtCost ? "completable at a cost"
                                                                          : maker::verdictText(report.verdict)];
    ++tally.levels;
    tally.longest_s = std::max(tally.longest_s, seconds);
    tally.total_s += seconds;
}

void print(const std::string& what, const Tally& tally) {
    std::printf("%s: %d levels", what.c_str(), tally.levels);
    // total_s is 0 when nothing was counted, or when the caller passed 0 seconds as for the
    // campaigns' levels. The timing is then left out, which also keeps the mean from dividing by
    // zero levels.
    if (tally.total_s > 0) {
        std::printf(", the longest check %.3f s, the mean %.3f s", tally.longest_s, tally.total_s / tally.levels);
    }
    std::printf("\n");
    for (const auto& [verdict, n] : tally.verdicts) {
        // With 3 of 40 levels the share prints as 7.5 %.
        std::printf("  %-40s %5d  %5.1f %%\n", verdict.c_str(), n, 100.0 * n / std::max(1, tally.levels));
    }
}

void write(const fs::path& path, const maker::Level& level) {
    std::ofstream out(path, std::ios::binary);
    out << maker::levelToBytes(level);
}

}  // namespace

int main(int argc, char** argv) {
    const int per_family = argc > 1 ? std::stoi(argv[1]) : 25;
    const int campaigns = argc > 2 ? std::stoi(argv[2]) : 25;
    // The switch is seen only as the third argument with a folder after it, so both numbers must
    // come first. Otherwise out stays empty, and the family levels are not written.
    const fs::path out = argc > 4 && std::string(argv[3]) == "--write" ? fs::path(argv[4]) : fs::path();
    // Indexed by the same number that is cast to LevelFamily, so a family added or moved there
    // needs the same change here.
    const char* const names[] = {"rings", "walls", "serpentine", "strewn"};
    maker::RandomLevels levels(kSeed);
    Tally all;
    for (int family = 0; family < maker::kLevelFamilies; ++family) {
        Tally tally;
        for (int i = 0; i < per_family; ++i) {
            const maker::Level level = levels.of(static_cast<maker::LevelFamily>(family));
            if (!out.empty()) {
                fs::create_directories(out / "levels");
                write(out / "levels" / (std::string(names[family]) + std::to_string(i) + ".LEV"), level);
            }
            // Started after the level is generated and written, so neither is part of the check's
            // time.
            const auto start = std::chrono::steady_clock::now();
            const maker::LevelReport report = maker::checkLevel(level, maker::Position::kFirst);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            count(tally, report, seconds);
            count(all, report, seconds);
        }
        print(names[family], tally);
    }
    print("all levels", all);

    Tally in_lists;
    int winnable = 0;
    int proven = 0;
    double longest_list_s = 0;
    for (int i = 0; i < campaigns; ++i) {
        // Without an output folder each campaign gets a temporary one, removed after its check;
        // with one, the campaign folders stay.
        const fs::path folder = (out.empty() ? fs::temp_directory_path() / "quendrafel_check_figures" : out) /
                                ("campaign" + std::to_string(i));
        fs::create_directories(folder);
        std::string list;
        std::vector<maker::Level> campaign = levels.campaign();
        for (std::size_t n = 0; n < campaign.size(); ++n) {
            // A level without a start cell gets one at 1, 1, replacing what stood there.
            if (maker::startCells(campaign[n]).empty()) {
                campaign[n].set(1, 1, maker::kStart);
            }
            write(folder / ("L" + std::to_string(n + 1) + ".LEV"), campaign[n]);
            list += "L" + std::to_string(n + 1) + ".LEV\r\n";
        }
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before checkLevelList opens it.
        std::ofstream(folder / "LEV.INI", std::ios::binary) << list;
        const auto start = std::chrono::steady_clock::now();
        const auto report = maker::checkLevelList(folder / "LEV.INI");
        longest_list_s =
            std::max(longest_list_s, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (const maker::ListEntry& entry : report->entries) {
            count(in_lists, entry.report, 0);
        }
        winnable += report->campaign.winnable ? 1 : 0;
        proven += report->campaign.proven ? 1 : 0;
        if (out.empty()) {
            fs::remove_all(folder);
        }
    }
    print("levels of the campaigns", in_lists);
    // The undecided count is what remains: of 25 campaigns with 20 won and 3 proved lost, 2 are
    // left. This relies on winnable and proven not being set for the same campaign.
    std::printf("campaigns: %d, won by the tours %d, proved lost %d, not decided %d; the longest check %.3f s\n",
                campaigns, winnable, proven, campaigns - winnable - proven, longest_list_s);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024. It is the peak of the whole
    // process, generation included.
    std::printf("most memory held: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
