// The folder the game plays in while the maker draws or plays a level: the
// game reads its files from the current folder. The rules that use it do
// not care where the folder lies: on the disk for the tool
// (game_folder_disk.cpp), in memory for the editor's page, which has no file
// system of its own (game_folder_memory.cpp).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quendrafel::maker {

// `folder` is the current folder while this lives. Throws
// std::runtime_error when it cannot be entered.
class InFolder {
public:
    explicit InFolder(const std::string& folder);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    struct Place;  // the folder current before
    std::unique_ptr<Place> place_;
};

// A fresh folder of one's own, gone with its files when the object goes:
// where a level is drawn without making files beside the maker's.
class FreshFolder {
public:
    // Throws std::runtime_error when the folder cannot be made.
    FreshFolder();
    ~FreshFolder();
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;

    // A new file in the folder; false when it cannot be written.
    bool put(std::string_view name, std::string_view bytes);
    // The current folder until the object goes. Throws std::runtime_error.
    void enter();

private:
    struct Place;
    std::unique_ptr<Place> place_;
};

// Whether both paths lead to one existing file, links and all.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace quendrafel::maker
