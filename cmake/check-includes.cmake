# Keeps the layers apart: fails when a file includes a layer above its own, or
# Qt outside the folders that may use it, and lists every such include.
# usage: cmake -DROOT=<source folder> -P check-includes.cmake
#
# Checked: src/<layer>/ and tests/<layer>/ by the layer rule; src/, tests/,
# bench/ and fuzz/ by the Qt rule. tools/, bench/ and fuzz/ sit on top and may
# include every layer; tests/fakes serves the tests of several layers and is
# checked for Qt only.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source folder> -P check-includes.cmake")
endif()

# Each layer and the layers it may include besides itself, bottom to top.
set(layers platform framework pieces package gui sound application jigsaw game shell player)
set(below_platform "")
set(below_framework platform)
set(below_pieces framework platform)
set(below_package pieces framework platform)
set(below_gui framework platform)
set(below_sound framework platform)
set(below_application gui sound framework platform)
set(below_jigsaw application package pieces gui sound framework platform)
set(below_game jigsaw ${below_jigsaw})
set(below_shell game ${below_game})
set(below_player shell ${below_shell})

# The folders where Qt may be included (tests/shell tests the Qt shell).
set(qt_folders src/shell src/player tools tests/shell)

file(GLOB src_folders LIST_DIRECTORIES true RELATIVE ${ROOT}/src ${ROOT}/src/*)
set(violations "")
foreach(folder IN LISTS src_folders)
  if(IS_DIRECTORY ${ROOT}/src/${folder} AND NOT folder IN_LIST layers)
    string(APPEND violations "src/${folder}/ is a folder of no known layer: give it its place in check-includes.cmake\n")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${ROOT}
  ${ROOT}/src/*.h ${ROOT}/src/*.cpp
  ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp
  ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp
  ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp
  ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cpp)
# tests/data holds fixtures, among them this check's own
list(FILTER files EXCLUDE REGEX "^tests/data/")

foreach(file IN LISTS files)
  set(layer "")
  if(file MATCHES "^(src|tests)/([^/]+)/" AND CMAKE_MATCH_2 IN_LIST layers)
    set(layer ${CMAKE_MATCH_2})
  endif()
  set(qt_allowed FALSE)
  foreach(folder IN LISTS qt_folders)
    if(file MATCHES "^${folder}/")
      set(qt_allowed TRUE)
    endif()
  endforeach()
  if(NOT layer AND qt_allowed)
    continue()
  endif()

  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    if(name MATCHES "^\\.\\./|/\\.\\./")
      string(APPEND violations "${file}: #include ${name}: name the folder, not a path that climbs out of it\n")
    elseif(NOT qt_allowed AND name MATCHES "^Q[A-Za-z0-9_]*(/|$)")
      list(JOIN qt_folders ", " qt_list)
      string(APPEND violations "${file}: #include ${name}: Qt belongs in ${qt_list} only\n")
    elseif(layer AND name MATCHES "^([^/]+)/" AND CMAKE_MATCH_1 IN_LIST layers)
      set(target ${CMAKE_MATCH_1})
      if(NOT target STREQUAL layer AND NOT target IN_LIST below_${layer})
        list(JOIN below_${layer} " " allowed)
        string(APPEND violations "${file}: #include ${name}: ${target} is not below ${layer} (${layer} may include: ${allowed})\n")
      endif()
    endif()
  endforeach()
endforeach()

if(violations)
  message("${violations}")
  message(FATAL_ERROR "check-includes: includes against the layers (see above and the layer table at the top of cmake/check-includes.cmake)")
endif()
list(LENGTH files count)
message(STATUS "check-includes: ${count} files, every include in its place")
