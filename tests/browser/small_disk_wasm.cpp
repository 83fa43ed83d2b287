// SmallDisk for the WebAssembly build of the tests: Emscripten's file system
// has no mounts, so the tests that need a full disk skip, as they do where
// mounting is not allowed.
#include "tests/support/small_disk.hpp"

namespace quendrafel::testing {

SmallDisk::SmallDisk(const std::filesystem::path& where, std::size_t /*size_bytes*/)
    : path_(where), why_("WebAssembly's file system has no mounts") {}

SmallDisk::~SmallDisk() = default;

bool SmallDisk::fill() const { return false; }

}  // namespace quendrafel::testing
