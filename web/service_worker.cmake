# Writes the service worker of the site in SITE: FILES (paths below SITE)
# with their SHA-256, EDITOR_FILES and GALLERY_FILES (those of them that only
# the editor or the gallery loads), and the build's name, which every change
# of any of them changes.
#   cmake -DSITE=DIR -DTEMPLATE=service_worker.js.in -DOUTPUT=FILE "-DFILES=a;b;c" "-DEDITOR_FILES=b"
#         "-DGALLERY_FILES=c"
#         -P service_worker.cmake
cmake_minimum_required(VERSION 3.25)
set(entries)
set(all_digests)
foreach(file IN LISTS FILES)
  file(SHA256 ${SITE}/${file} digest)
  list(APPEND entries "  \"${file}\": \"${digest}\"")
  string(APPEND all_digests "${file} ${digest}\n")
endforeach()
string(SHA256 build "${all_digests}")
string(SUBSTRING ${build} 0 16 BUILD)
list(JOIN entries ",\n" joined)
set(FILES "{\n${joined},\n}")
set(editor_entries)
foreach(file IN LISTS EDITOR_FILES)
  list(APPEND editor_entries "\"${file}\"")
endforeach()
list(JOIN editor_entries ", " joined)
set(EDITOR_FILES "[${joined}]")
set(gallery_entries)
foreach(file IN LISTS GALLERY_FILES)
  list(APPEND gallery_entries "\"${file}\"")
endforeach()
list(JOIN gallery_entries ", " joined)
set(GALLERY_FILES "[${joined}]")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
