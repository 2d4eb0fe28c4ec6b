# Run by CPack on the staged files before the Debian package is made.
# - Debian keeps games in /usr/games: the player and the game executables
#   move there from /usr/bin (velmora-pack, a tool, stays).
# - The game executables are made again from the stripped player and their
#   packages: stripping cannot be done on them, it would cut off the package.
# - Development tools are not shipped.
# - The desktop entries name the games by their full paths, since /usr/games
#   is not on every PATH (root's, for one).
cmake_policy(SET CMP0057 NEW) # if(IN_LIST)
set(development_tools velmora-demo-gen velmora-view)

set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(GLOB staged_bins LIST_DIRECTORIES false "${usr}/bin/*")
set(pack "")
foreach(file IN LISTS staged_bins)
  get_filename_component(name ${file} NAME)
  if(name IN_LIST development_tools)
    file(REMOVE ${file})
  elseif(name STREQUAL "velmora-pack")
    set(pack ${file})
  else()
    file(MAKE_DIRECTORY ${usr}/games)
    file(RENAME ${file} ${usr}/games/${name})
  endif()
endforeach()

if(EXISTS ${usr}/games/velmora-jigsaw)
  file(GLOB games "${usr}/games/velmora-*")
  foreach(game IN LISTS games)
    get_filename_component(name ${game} NAME)
    string(REGEX REPLACE "^velmora-" "" short ${name})
    set(package ${usr}/share/velmora-jigsaw/demo/${short}.jsp)
    if(name STREQUAL "velmora-jigsaw" OR NOT EXISTS ${package})
      continue()
    endif()
    if(NOT pack)
      message(FATAL_ERROR "velmora-pack is not staged; ${name} cannot be made again")
    endif()
    execute_process(COMMAND ${pack} bundle ${package} --player ${usr}/games/velmora-jigsaw -o ${game}
                    RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "making ${name} from ${package} failed")
    endif()
  endforeach()
endif()

file(GLOB entries "${usr}/share/applications/velmora-*.desktop")
foreach(entry IN LISTS entries)
  file(READ ${entry} text)
  string(REGEX REPLACE "(\n(Try)?Exec=)(velmora-)" "\\1/usr/games/\\3" text "${text}")
  file(WRITE ${entry} "${text}")
endforeach()
