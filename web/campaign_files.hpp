// The shipped campaign compiled into the page's game (web/campaign_files.cmake
// writes the table), so that its folder needs no file system to load.
#pragma once

#include <cstddef>

struct CampaignFile {
    const char* name;
    const unsigned char* bytes;
    std::size_t size;
};

extern const CampaignFile kCampaignFiles[];
extern const std::size_t kCampaignFileCount;
