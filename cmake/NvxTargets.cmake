# nvx_component(<folder> [QT] [DEPS <folders>...] [LIBS <libraries>...])
# One static library per component folder (platform, storage, access/table,
# language/compiler, ...), made of every .cpp in the folder and named after it
# (nvx_platform, nvx_access_table). The component map is written in the DEPS:
# a unit may include the headers of its own folder and of every component that
# its DEPS reach, directly or through theirs. Before the component compiles,
# the build checks every quoted include of its folder against that set
# (cmake/NvxCheckIncludes.cmake) and fails on one that goes against the map.
#
# Qt belongs to the environment's windows: only components under the folders
# of NVX_QT_FOLDERS may include a Qt header (<QWidget>, <QtGui/QImage>, ...)
# or say QT, which links Qt 6 Widgets and PrintSupport, runs moc on the
# folder's headers (AUTOMOC) and, with NVX_QT_PCH, compiles with the Qt
# precompiled header (nvx_qt_precompiled_header). The include check refuses a
# Qt header anywhere else.
set(NVX_CHECK_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/NvxCheckIncludes.cmake)
set(NVX_QT_FOLDERS platform/ui shell forms controls designers app)

# True when the folder lies under one of NVX_QT_FOLDERS.
function(nvx_qt_allowed folder result)
  set(${result} FALSE PARENT_SCOPE)
  foreach(root ${NVX_QT_FOLDERS})
    if(folder STREQUAL root OR folder MATCHES "^${root}/")
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

function(nvx_component folder)
  cmake_parse_arguments(ARG "QT" "" "DEPS;LIBS" ${ARGN})
  string(REPLACE "/" "_" name "nvx_${folder}")
  nvx_qt_allowed(${folder} qt_allowed)
  if(ARG_QT AND NOT qt_allowed)
    message(FATAL_ERROR "${folder}: Qt is for the components under ${NVX_QT_FOLDERS} only")
  endif()
  set(allowed ${folder})
  set(dep_targets)
  foreach(dep ${ARG_DEPS})
    string(REPLACE "/" "_" dep_target "nvx_${dep}")
    get_property(dep_allowed GLOBAL PROPERTY NVX_REACHES_${dep_target})
    if(NOT dep_allowed)
      message(FATAL_ERROR "${folder}: the component ${dep} must be defined before the ones that use it")
    endif()
    list(APPEND allowed ${dep_allowed})
    list(APPEND dep_targets ${dep_target})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY NVX_REACHES_${name} "${allowed}")

  set(dir ${CMAKE_SOURCE_DIR}/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  string(JOIN "," allowed_text ${allowed})
  string(JOIN "," qt_folders_text ${NVX_QT_FOLDERS})
  set(checked ${CMAKE_CURRENT_BINARY_DIR}/${name}.includes)
  add_custom_command(OUTPUT ${checked}
    COMMAND ${CMAKE_COMMAND} -DCOMPONENT=${folder} -DALLOWED=${allowed_text} -DFOLDER=${dir} -DSTAMP=${checked}
            -DQT_ALLOWED=${qt_allowed} -DQT_FOLDERS=${qt_folders_text}
            -P ${NVX_CHECK_INCLUDES}
    DEPENDS ${sources} ${headers} ${NVX_CHECK_INCLUDES}
    COMMENT "Checking the includes of ${folder} against the component map"
    VERBATIM)
  add_custom_target(${name}_includes DEPENDS ${checked})

  if(NOT sources)  # a component whose units are headers only
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${dep_targets} ${ARG_LIBS})
  else()
    add_library(${name} STATIC ${sources})
    if(NVX_ENGINE_LIBRARY)
      # The components also make up the engine's shared library (api/CMakeLists.txt):
      # position-independent, and nothing visible outside it but the interface's
      # functions, which api/frame/NvxEngine.h marks for export.
      set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
      target_compile_definitions(${name} PRIVATE NVX_ENGINE_BUILDING)
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    target_link_libraries(${name} PUBLIC ${dep_targets} ${ARG_LIBS})
  endif()
  if(ARG_QT)
    if(sources)
      target_link_libraries(${name} PUBLIC Qt6::Widgets Qt6::PrintSupport)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
      nvx_qt_precompiled_header(${name})
    else()
      target_link_libraries(${name} INTERFACE Qt6::Widgets Qt6::PrintSupport)
    endif()
  endif()
  add_dependencies(${name} ${name}_includes)
endfunction()

# nvx_qt_precompiled_header(<target>)
# The Qt headers are most of what a window unit's compiler reads. The first
# library that asks compiles them once into a precompiled header
# (cmake/NvxQtHeaders.h); every later one, compiled with the same flags,
# reuses it. NVX_QT_PCH=OFF turns it off.
function(nvx_qt_precompiled_header target)
  if(NOT NVX_QT_PCH)
    return()
  endif()
  get_property(first GLOBAL PROPERTY NVX_QT_PCH_LIBRARY)
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
  else()
    target_precompile_headers(${target} PRIVATE ${NVX_QT_HEADERS})
    set_property(GLOBAL PROPERTY NVX_QT_PCH_LIBRARY ${target})
  endif()
endfunction()
set(NVX_QT_HEADERS ${CMAKE_CURRENT_LIST_DIR}/NvxQtHeaders.h)

# nvx_subsystem(<name> <components>...)
# The library that stands for a whole subsystem folder (nvx_access,
# nvx_language): it links the given top components and, through them, the rest.
function(nvx_subsystem name)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${ARGN})
endfunction()

# nvx_test_suite(<name> [WINDOWS] DEPS <libs...> [SKIP <subfolders>...])
# One test program per test folder, made of every .cpp in the folder and its
# component subfolders but those SKIP names (which have a program of their
# own); each GoogleTest suite is a CTest test of its own, so that `ctest -j`
# spreads them (cmake/NvxSuiteTests.cmake). A WINDOWS program tests Qt windows: its main makes the
# application object (tests/support/WindowTestMain.cpp), and CTest runs it on
# Qt's offscreen platform, so that no test needs a display or a person.
function(nvx_test_suite name)
  cmake_parse_arguments(ARG "WINDOWS" "" "DEPS;SKIP" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(skipped ${ARG_SKIP})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${skipped}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  if(ARG_WINDOWS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} nvx_test_support nvx_test_window_main Qt6::Test GTest::gtest)
    set(offscreen ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} nvx_test_support GTest::gtest GTest::gtest_main)
    set(offscreen)
  endif()
  # Every test suite runs in a process of its own: a position-dependent program
  # starts without relocating its data first, which halves a start under
  # AddressSanitizer.
  target_link_options(${name} PRIVATE -no-pie)
  # The code under test is the libraries', optimised as the tree says; a test
  # program's own code compiles three times as fast unoptimised, and runs about
  # as fast, under the sanitizers.
  if(NVX_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(ARG_WINDOWS)
    # No shared precompiled header here: Qt's test library defines each
    # program's own folders, which a header compiled for another cannot match.
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  nvx_add_suite_tests(${name}
    ENVIRONMENT "NVX_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data" ${offscreen})
endfunction()
