# Compiles through ccache when it is installed (VANTREL_CCACHE=OFF turns it
# off, and a launcher given on the command line wins). Paths under the source
# folder are hashed relative to it and the build folder is left out of the
# hash, so a second clone of the tree, anywhere, hits the first one's cache.
# ccache falls back to the plain compiler by itself when it cannot cache a
# call; a cache folder it cannot write to is found here and left alone.
option(VANTREL_CCACHE "Compile through ccache when it is installed" ON)

function(vantrel_use_compiler_cache)
  if(NOT VANTREL_CCACHE OR CMAKE_CXX_COMPILER_LAUNCHER)
    return()
  endif()
  find_program(VANTREL_CCACHE_PROGRAM ccache)
  if(NOT VANTREL_CCACHE_PROGRAM)
    return()
  endif()
  execute_process(COMMAND ${VANTREL_CCACHE_PROGRAM} --get-config cache_dir
    OUTPUT_VARIABLE cache_dir OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_QUIET)
  set(probe "${cache_dir}/.vantrel-write-probe")
  if(NOT status EQUAL 0 OR cache_dir STREQUAL "")
    set(status 1)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory ${cache_dir}
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      execute_process(COMMAND ${CMAKE_COMMAND} -E touch ${probe}
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      file(REMOVE ${probe})
    endif()
  endif()
  if(NOT status EQUAL 0)
    message(STATUS "ccache: cannot write to its folder '${cache_dir}', compiling without it")
    return()
  endif()
  # Sources that use a precompiled header are cached only with these
  # (ccache's manual, "Precompiled headers"; the times for clang's).
  set(launcher ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${VANTREL_CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher} PARENT_SCOPE)
  message(STATUS "ccache: compiling through ${VANTREL_CCACHE_PROGRAM}, cache in ${cache_dir}")
endfunction()
vantrel_use_compiler_cache()
