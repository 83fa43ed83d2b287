#include "storage/scratch_folder.hpp"

#include <string>
#include <system_error>

#include "services/file_system.hpp"

namespace quendrafel {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view purpose) {
    std::error_code failure;
    path_ =
        file_system::makeFreshFolder(fs::temp_directory_path(), "quendrafel-" + std::string(purpose) + "-", failure);
    if (path_.empty()) {
        throw std::system_error(failure, "cannot make a scratch folder");
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    if (!previous_.empty()) {
        fs::current_path(previous_, ignored);
    }
    // A test may have taken away the right to change it.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
#ifdef _WIN32
    // As the game names files: a "\\?\" path keeps a trailing blank or a
    // device name such as NUL a plain name, so that such files go too.
    if (!path_.native().starts_with(L"\\\\?\\")) {
        fs::remove_all(fs::path(L"\\\\?\\" + fs::absolute(path_).make_preferred().native()), ignored);
    }
#endif
    fs::remove_all(path_, ignored);
}

void ScratchFolder::enter() {
    const fs::path previous = fs::current_path();
    fs::current_path(path_);
    if (previous_.empty()) {
        previous_ = previous;
    }
}

}  // namespace quendrafel
