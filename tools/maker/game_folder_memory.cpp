// In the memory folder of a build without a file system (the editor's page),
// which keeps a current folder of its own.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "services/memory_folder.hpp"
#include "tools/maker/game_folder.hpp"

namespace quendrafel::maker {

namespace {

// A relative path is taken from the current folder; this one, never.
std::string fromTop(const std::string& path) { return "/" + path; }

}  // namespace

struct InFolder::Place {
    std::string previous = memory_folder::currentFolder();
};

InFolder::InFolder(const std::string& folder) : place_(std::make_unique<Place>()) {
    if (!memory_folder::enter(folder)) {
        throw std::runtime_error("cannot enter " + folder + ": there is no such folder");
    }
}

InFolder::~InFolder() { memory_folder::enter(fromTop(place_->previous)); }

struct FreshFolder::Place {
    std::string path;
    std::string previous;
    bool entered = false;
};

FreshFolder::FreshFolder() : place_(std::make_unique<Place>()) {
    // Each one its own name: nothing is ever left in one, nor found there.
    static unsigned made = 0;
    place_->path = "quendrafel-render-" + std::to_string(++made);
}

FreshFolder::~FreshFolder() {
    if (place_->entered) {
        memory_folder::enter(fromTop(place_->previous));
    }
    memory_folder::remove(fromTop(place_->path));
}

bool FreshFolder::put(std::string_view name, std::string_view bytes) {
    return memory_folder::putFile(fromTop(place_->path) + "/" + std::string(name), std::string(bytes));
}

void FreshFolder::enter() {
    const std::string previous = memory_folder::currentFolder();
    if (!memory_folder::enter(fromTop(place_->path))) {
        throw std::runtime_error("cannot enter " + place_->path + ": it holds no file");
    }
    if (!place_->entered) {
        place_->previous = previous;
        place_->entered = true;
    }
}

// The memory folder has no links: one entry, one identity.
bool sameFile(const std::string& a, const std::string& b) {
    const std::uint64_t identity = memory_folder::identityOf(a);
    return identity != 0 && identity == memory_folder::identityOf(b);
}

}  // namespace quendrafel::maker
