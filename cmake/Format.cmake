# `format`: clang-format -i over every tracked C++ file, with the tree's
# .clang-format. scripts/check-format reports the files that differ without
# changing them.
find_program(CLANG_FORMAT_EXECUTABLE NAMES clang-format clang-format-14)
find_package(Git QUIET)
if(CLANG_FORMAT_EXECUTABLE AND GIT_FOUND)
  add_custom_target(format
    COMMAND sh -c "'${GIT_EXECUTABLE}' ls-files -z -- '*.cpp' '*.h' | xargs -0 -r '${CLANG_FORMAT_EXECUTABLE}' -i"
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Formatting the tracked C++ files with clang-format"
    VERBATIM)
endif()
