# Run by CPack on the staged files before the Debian package is made:
# Debian keeps games in /usr/games, so the player and the game executables
# move there from /usr/bin (velmora-pack, a tool, stays), and the desktop
# entries name them by their full paths, since /usr/games is not on every
# PATH (root's, for one).
file(GLOB_RECURSE staged_bins LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/bin/*")
if(NOT staged_bins)
  file(GLOB_RECURSE staged_bins LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
endif()
foreach(file IN LISTS staged_bins)
  get_filename_component(name ${file} NAME)
  if(name STREQUAL "velmora-pack")
    continue()
  endif()
  get_filename_component(bin ${file} DIRECTORY)
  get_filename_component(usr ${bin} DIRECTORY)
  file(MAKE_DIRECTORY ${usr}/games)
  file(RENAME ${file} ${usr}/games/${name})
endforeach()
file(GLOB_RECURSE entries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/applications/velmora-*.desktop")
foreach(entry IN LISTS entries)
  file(READ ${entry} text)
  string(REGEX REPLACE "(\n(Try)?Exec=)(velmora-)" "\\1/usr/games/\\3" text "${text}")
  file(WRITE ${entry} "${text}")
endforeach()
