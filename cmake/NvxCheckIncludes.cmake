# Checks the quoted includes of one component folder against the component
# map: every header included must lie in the component itself or in one that
# its DEPS reach (ALLOWED, comma-separated folders). Unless QT_ALLOWED is true,
# a Qt header (<QWidget>, <QtWidgets/QWidget>, <qwidget.h>) is refused too:
# Qt belongs to the components under QT_FOLDERS. Run by the build before the
# component compiles (cmake/NvxTargets.cmake); writes STAMP when all hold.
#   cmake -DCOMPONENT=<folder> -DALLOWED=<f1,f2,...> -DFOLDER=<path> [-DQT_ALLOWED=<bool>]
#         [-DQT_FOLDERS=<f1,f2,...>] [-DSTAMP=<file>] -P NvxCheckIncludes.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ", " qt_folders "${QT_FOLDERS}")
file(GLOB files ${FOLDER}/*.h ${FOLDER}/*.cpp)
list(SORT files)
set(violations "")
set(qt_header "^[ \t]*#[ \t]*include[ \t]*<((Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>]*|q[a-z0-9_]+\\.h))>")
foreach(file ${files})
  if(NOT QT_ALLOWED)
    file(STRINGS ${file} qt_lines REGEX "${qt_header}")
    foreach(line IN LISTS qt_lines)
      string(REGEX REPLACE "${qt_header}.*$" "\\1" included "${line}")
      get_filename_component(unit "${file}" NAME)
      string(APPEND violations "  ${COMPONENT}/${unit} includes <${included}>: Qt is for the components under ${qt_folders} only\n")
    endforeach()
  endif()
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    get_filename_component(folder "${included}" DIRECTORY)
    if(folder STREQUAL "" OR folder IN_LIST allowed)
      continue()
    endif()
    get_filename_component(unit "${file}" NAME)
    string(APPEND violations "  ${COMPONENT}/${unit} includes \"${included}\": ${folder} is not a component that ${COMPONENT} uses\n")
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "Includes against the component map (cmake/NvxTargets.cmake, doc/architecture.md):\n"
                      "${violations}${COMPONENT} may use: ${ALLOWED}")
endif()
if(STAMP)
  file(WRITE ${STAMP} "${ALLOWED}\n")
endif()
