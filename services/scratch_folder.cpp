/*
 * Makes a uniquely named temporary folder and deletes it with its contents on destruction, first
 * returning to the directory enter left.
 */
#include "services/scratch_folder.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace quendrafel {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view purpose) {
    std::string pattern = (fs::temp_directory_path() / ("quendrafel-" + std::string(purpose) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make a scratch folder");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    if (!previous_.empty()) {
        fs::current_path(previous_, ignored);
    }
    // A test may have taken away the right to change it.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void ScratchFolder::enter() {
    const fs::path previous = fs::current_path();
    fs::current_path(path_);
    // Only the first call is remembered: a second, made inside the folder, would save the folder
    // itself.
    if (previous_.empty()) {
        previous_ = previous;
    }
}

}  // namespace quendrafel
