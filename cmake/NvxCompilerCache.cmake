# Compile through ccache when it is installed. Paths below the source tree are
# hashed relative to it and the working directory is left out of the hash, so a
# fresh clone in another folder of the same machine reuses the cached objects.
find_program(NVX_CCACHE ccache)
if(NVX_CCACHE)
  set(NVX_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros
      ${NVX_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${NVX_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${NVX_LAUNCHER})
endif()
