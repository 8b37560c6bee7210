# One target that carries the project's compile settings.
add_library(vantrel_compile_settings INTERFACE)
target_compile_features(vantrel_compile_settings INTERFACE cxx_std_17)
target_compile_options(vantrel_compile_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
  $<$<CONFIG:Debug>:-Werror>)
target_compile_definitions(vantrel_compile_settings INTERFACE
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_FOREACH
  QT_USE_QSTRINGBUILDER)
if(VANTREL_WITH_ASAN)
  target_compile_options(vantrel_compile_settings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(vantrel_compile_settings INTERFACE -fsanitize=address,undefined)
endif()
