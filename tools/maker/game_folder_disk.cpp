// On the disk, through the system's current folder.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "services/file_system.hpp"
#include "storage/scratch_folder.hpp"
#include "tools/maker/game_folder.hpp"

namespace quendrafel::maker {

namespace fs = std::filesystem;

// The system's own path: no name is narrowed on the way back.
struct InFolder::Place {
    fs::path previous = fs::current_path();
};

InFolder::InFolder(const std::string& folder) : place_(std::make_unique<Place>()) { fs::current_path(folder); }

InFolder::~InFolder() {
    std::error_code ignored;
    fs::current_path(place_->previous, ignored);
}

struct FreshFolder::Place {
    ScratchFolder scratch{"render"};
};

FreshFolder::FreshFolder() : place_(std::make_unique<Place>()) {}

FreshFolder::~FreshFolder() = default;

bool FreshFolder::put(std::string_view name, std::string_view bytes) {
    std::error_code failure;
    std::FILE* out = file_system::openNewFile(place_->scratch.path() / fs::path(name), failure);
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

void FreshFolder::enter() { place_->scratch.enter(); }

bool sameFile(const std::string& a, const std::string& b) {
    // By the system's own file identity (device and inode, or Windows' file
    // index), so two names of one file are found out on every system.
    std::error_code failure;
    return fs::equivalent(a, b, failure) && !failure;
}

}  // namespace quendrafel::maker
