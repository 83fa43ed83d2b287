# Regenerates the font table into the build folder and compares it with the
# committed one, so a hand edit or a changed generator cannot go unnoticed.
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/tools/make_font.py --output ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tools/make_font.py failed (are fonts-spleen and xfonts-terminus installed?)")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${SOURCE_DIR}/services/font8x16.cpp
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "services/font8x16.cpp differs from what tools/make_font.py makes; regenerate it")
endif()
