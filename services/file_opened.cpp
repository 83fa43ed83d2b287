/*
 * Holds a single listener for the whole program, built on first use, and passes reports to it;
 * without one they are dropped.
 */
#include "services/file_opened.hpp"

#include <utility>

namespace quendrafel {

namespace {

FileOpenedListener& listener() {
    static FileOpenedListener current;
    return current;
}

}  // namespace

void listenToOpenedFiles(FileOpenedListener new_listener) { listener() = std::move(new_listener); }

void reportOpenedFile(const OpenedFile& file) {
    if (listener()) {
        listener()(file);
    }
}

}  // namespace quendrafel
