# Precompiled headers. Two small libraries compile the headers of
# cmake/precompiled/ once per build; every library, program and test reuses
# the one that fits what it links, so one compile of Qt's headers serves them
# all. GCC refuses a precompiled header when a macro it was made with is
# missing or different in the source that includes it, so each of the two is
# made with the fewest macros any of its users has; a user may add macros of
# its own that the headers never read (QT_TESTLIB_LIB, QT_CONCURRENT_LIB). A
# reuse that does not fit shows as -Winvalid-pch, an error with
# VANTREL_WERROR, instead of slowing the build silently.
option(VANTREL_PCH "Precompile the standard and Qt headers most sources include" ON)

# The headers are named by their folder on the include path, not by their
# whole path: CMake writes the name into a header of the build folder, and a
# path in it would keep a second clone from hitting the compiler cache.
set(VANTREL_PCH_INCLUDES ${CMAKE_SOURCE_DIR}/cmake/precompiled)

if(VANTREL_PCH)
  add_library(vantrel_pch_core OBJECT ${CMAKE_SOURCE_DIR}/cmake/precompiled/anchor.cpp)
  target_link_libraries(vantrel_pch_core PRIVATE vantrel_compile_settings Qt6::Core Qt6::Gui Qt6::Network Qt6::Sql)
  # Made through the stand-ins, so that the header can hold no widget.
  target_include_directories(vantrel_pch_core BEFORE PRIVATE ${VANTREL_WIDGET_FREE_INCLUDES})
  target_include_directories(vantrel_pch_core PRIVATE ${VANTREL_PCH_INCLUDES})
  target_precompile_headers(vantrel_pch_core PRIVATE [["precompiled_core.h"]])
  # clang records the headers' times in its precompiled header and refuses
  # it once a header's time differs, as in a fresh clone whose header comes
  # from the compiler cache. The build's own dependencies (and the cache's
  # hashes of the contents) already rebuild it when a header changes.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(vantrel_pch_core PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  if(VANTREL_BUILD_UI)
    add_library(vantrel_pch_ui OBJECT ${CMAKE_SOURCE_DIR}/cmake/precompiled/anchor.cpp)
    target_link_libraries(vantrel_pch_ui PRIVATE vantrel_compile_settings
      Qt6::Core Qt6::Gui Qt6::Network Qt6::Sql Qt6::Widgets Qt6::WebEngineWidgets)
    target_include_directories(vantrel_pch_ui PRIVATE ${VANTREL_PCH_INCLUDES})
    target_precompile_headers(vantrel_pch_ui PRIVATE [["precompiled_ui.h"]])
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(vantrel_pch_ui PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  endif()
endif()

# vantrel_reuse_precompiled(<target> <libraries it links...>): the widget
# header where the target links the widget library, else the widget-free one.
function(vantrel_reuse_precompiled target)
  if(NOT VANTREL_PCH)
    return()
  endif()
  target_include_directories(${target} PRIVATE ${VANTREL_PCH_INCLUDES})
  if("vantrel_ui" IN_LIST ARGN AND TARGET vantrel_pch_ui)
    target_precompile_headers(${target} REUSE_FROM vantrel_pch_ui)
  elseif("vantrel_core" IN_LIST ARGN OR "vantrel_ui" IN_LIST ARGN)
    target_precompile_headers(${target} REUSE_FROM vantrel_pch_core)
  endif()
endfunction()
