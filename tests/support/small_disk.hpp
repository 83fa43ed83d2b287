// A tiny tmpfs mounted for a test that needs a disk to run full. Mounting
// needs root (or the right capability); where it is not allowed, `why` says
// so and the test skips.
#pragma once

#include <filesystem>
#include <string>

namespace quendrafel::testing {

class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& where, std::size_t size_bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    const std::filesystem::path& path() const { return path_; }

    // Writes a file until the disk has no room left; false if it never ran out.
    bool fill() const;

private:
    std::filesystem::path path_;
    std::string why_;
};

// A folder made read-only while it lives, for root too: bound over itself
// read-only. Where mounting is not allowed, `why` says so and the test skips.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool mounted() const { return why_.empty(); }
    const std::string& why() const { return why_; }

private:
    std::filesystem::path path_;
    std::string why_;
    bool bound_ = false;
};

}  // namespace quendrafel::testing
