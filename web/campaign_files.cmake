# Writes OUTPUT, a C++ file that holds every file of the folder CAMPAIGN as
# bytes: the page's game starts from them, with no file system to load.
#   cmake -DCAMPAIGN=... -DOUTPUT=... -P campaign_files.cmake
file(GLOB files LIST_DIRECTORIES false "${CAMPAIGN}/*")
list(SORT files)
set(arrays "")
set(table "")
set(index 0)
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # One byte more, so that an empty file is a valid array too.
  string(APPEND arrays "const unsigned char file${index}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${name}\", file${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by web/campaign_files.cmake from the campaign's folder.
#include \"web/campaign_files.hpp\"

namespace {
${arrays}}  // namespace

extern const CampaignFile kCampaignFiles[] = {
${table}};
extern const std::size_t kCampaignFileCount = ${index};
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
