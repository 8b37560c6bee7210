# One target that carries the project's compile settings.
add_library(vantrel_compile_settings INTERFACE)
target_compile_features(vantrel_compile_settings INTERFACE cxx_std_17)
# Debug builds always turn warnings into errors; CI turns them on for its
# RelWithDebInfo builds with VANTREL_WERROR.
target_compile_options(vantrel_compile_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
  $<$<OR:$<CONFIG:Debug>,$<BOOL:${VANTREL_WERROR}>>:-Werror>)
# Text crosses between QString and bytes only where the code says which
# encoding it means. QT_NO_KEYWORDS keeps one spelling of the signal and slot
# keywords: Q_SIGNALS, Q_SLOTS, Q_EMIT.
target_compile_definitions(vantrel_compile_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_FOREACH
  QT_NO_KEYWORDS
  QT_USE_QSTRINGBUILDER)
# Bounds-checked standard containers where a build is made to find faults.
target_compile_definitions(vantrel_compile_settings INTERFACE
  $<$<OR:$<CONFIG:Debug>,$<BOOL:${VANTREL_WITH_ASAN}>,$<BOOL:${VANTREL_FUZZ}>>:_GLIBCXX_ASSERTIONS>)
# A UBSan report stops the program like an ASan one, so that a test or a
# fuzz run fails on it instead of printing and going on.
if(VANTREL_WITH_ASAN)
  target_compile_options(vantrel_compile_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vantrel_compile_settings INTERFACE -fsanitize=address,undefined)
endif()
if(VANTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VANTREL_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  # The library code is instrumented for coverage; only the fuzz targets link
  # libFuzzer's main (fuzz/CMakeLists.txt).
  target_compile_options(vantrel_compile_settings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(vantrel_compile_settings INTERFACE -fsanitize=address,undefined)
endif()
