// A fresh folder of one's own under the system's temporary folder, gone with
// everything in it when the object goes: where the tests play whole games,
// the maker renders a level and the benchmarks run, without touching the
// folder they were started in.
#pragma once

#include <filesystem>
#include <string_view>

namespace quendrafel {

class ScratchFolder {
public:
    // Named quendrafel-PURPOSE-XXXXXX; throws std::system_error when the
    // folder cannot be made.
    explicit ScratchFolder(std::string_view purpose);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Makes the folder the current one until the object goes, when the
    // folder current before comes back. Throws std::system_error.
    void enter();

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace quendrafel
