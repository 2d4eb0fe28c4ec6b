# Installation into the usual places of a Linux desktop, and the Debian
# package made from it with CPack (`cpack -G DEB` in the build folder).

# The installed data folder, known to the programs so that an installed
# player finds the template library and the demo games; the relative form
# keeps a relocated installation (the Debian package's /usr) working too.
set(VELMORA_DATA_SUBDIR ${CMAKE_INSTALL_DATADIR}/velmora-jigsaw)
file(RELATIVE_PATH VELMORA_BIN_TO_DATA ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${VELMORA_DATA_SUBDIR})
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/DataPaths.cpp PROPERTIES COMPILE_DEFINITIONS
  "VELMORA_DATA_DIR=\"${CMAKE_INSTALL_PREFIX}/${VELMORA_DATA_SUBDIR}\";VELMORA_BIN_TO_DATA=\"${VELMORA_BIN_TO_DATA}\"")

# The HTML page library, private to the player, and where the player looks
# for it after its own folder.
set(VELMORA_LIB_SUBDIR ${CMAKE_INSTALL_LIBDIR}/velmora-jigsaw)
file(RELATIVE_PATH VELMORA_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${VELMORA_LIB_SUBDIR})
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/shell/HtmlPages.cpp PROPERTIES COMPILE_DEFINITIONS
  "VELMORA_LIB_DIR=\"${CMAKE_INSTALL_PREFIX}/${VELMORA_LIB_SUBDIR}\";VELMORA_BIN_TO_LIB=\"${VELMORA_BIN_TO_LIB}\"")
if(TARGET velmora-pages)
  install(TARGETS velmora-pages LIBRARY DESTINATION ${VELMORA_LIB_SUBDIR} NAMELINK_SKIP)
endif()

if(TARGET velmora-jigsaw)
  target_compile_definitions(velmora-jigsaw PRIVATE VELMORA_VERSION="${PROJECT_VERSION}")
  # answered without a display
  add_test(NAME player.help COMMAND env -u DISPLAY -u WAYLAND_DISPLAY $<TARGET_FILE:velmora-jigsaw> --help)
  set_tests_properties(player.help PROPERTIES LABELS unit
    PASS_REGULAR_EXPRESSION "usage: velmora-jigsaw \\[PACKAGE-FILE \\[SWITCH \\[REFERENCE-FILE\\]\\]\\]")
  add_test(NAME player.version COMMAND env -u DISPLAY -u WAYLAND_DISPLAY $<TARGET_FILE:velmora-jigsaw> --version)
  set_tests_properties(player.version PROPERTIES LABELS unit
    PASS_REGULAR_EXPRESSION "^velmora-jigsaw ${PROJECT_VERSION}\n$")
endif()

# Desktop entries, file types and icons.
set(VELMORA_SHARE ${PROJECT_SOURCE_DIR}/share)
file(GLOB VELMORA_DESKTOP_ENTRIES ${VELMORA_SHARE}/applications/*.desktop)
install(FILES ${VELMORA_DESKTOP_ENTRIES} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELMORA_SHARE}/mime/packages/velmora-jigsaw.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# what software centres show of the program
set(VELMORA_METAINFO ${VELMORA_SHARE}/metainfo/org.velmora.Jigsaw.metainfo.xml)
install(FILES ${VELMORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The desktop entries and the metainfo as the desktop's own tools read them:
# the entries' keys and categories, the metainfo with the entries it names
# as its launchables (infos fail too: a missing content rating is one), and
# its newest release is this version.
foreach(tool appstreamcli desktop-file-validate)
  string(MAKE_C_IDENTIFIER ${tool} var)
  find_program(VELMORA_${var} ${tool})
  if(NOT VELMORA_${var})
    # failed, not skipped: scripts/install-deps installs it
    set(VELMORA_${var} sh -c "echo '${tool} is not installed (scripts/install-deps)'; exit 1" --)
  endif()
endforeach()
add_test(NAME desktop.entries COMMAND ${VELMORA_desktop_file_validate} ${VELMORA_DESKTOP_ENTRIES})
add_test(NAME desktop.metainfo COMMAND ${VELMORA_appstreamcli} validate-tree --no-net ${PROJECT_SOURCE_DIR})
set_tests_properties(desktop.metainfo PROPERTIES FAIL_REGULAR_EXPRESSION "(^|\n) *[IWE]: ")
add_test(NAME desktop.metainfo_release COMMAND grep -q "<release version=\"${PROJECT_VERSION}\"" ${VELMORA_METAINFO})
set_tests_properties(desktop.entries desktop.metainfo desktop.metainfo_release PROPERTIES LABELS tree)
install(FILES ${VELMORA_SHARE}/icons/velmora-jigsaw.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${VELMORA_SHARE}/icons/hicolor/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor FILES_MATCHING PATTERN "*.png")

# The program that drew the icons; run by hand when the drawing changes.
add_executable(velmora-icons EXCLUDE_FROM_ALL ${VELMORA_SHARE}/icons/make-icons.cpp)
target_link_libraries(velmora-icons PRIVATE velmora_platform)

# Manual pages, compressed as Debian wants them (-n: no name or time stamp,
# so the package is the same on every build).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(VELMORA_MAN_PAGES velmora-jigsaw.6 velmora-pack.1)
set(VELMORA_MAN_OUTPUTS "")
foreach(page IN LISTS VELMORA_MAN_PAGES)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}
    VERBATIM)
  list(APPEND VELMORA_MAN_OUTPUTS ${out})
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The game executables are the player with a package: its manual page.
if(VELMORA_DEMO_GAMES)
  foreach(game IN LISTS VELMORA_DEMO_GAMES)
    get_filename_component(name ${game} NAME)
    install(CODE "file(CREATE_LINK velmora-jigsaw.6.gz
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man6/${name}.6.gz\" SYMBOLIC)")
  endforeach()
endif()

# Copyright notice and change log where Debian keeps a package's documents.
set(VELMORA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/velmora-jigsaw)
set(VELMORA_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog.gz)
string(TIMESTAMP VELMORA_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${VELMORA_SHARE}/doc/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${VELMORA_CHANGELOG}
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_BINARY_DIR}/doc/changelog > ${VELMORA_CHANGELOG}
  DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog
  VERBATIM)
add_custom_target(velmora-docs ALL DEPENDS ${VELMORA_MAN_OUTPUTS} ${VELMORA_CHANGELOG})
install(FILES ${VELMORA_SHARE}/doc/copyright ${VELMORA_CHANGELOG} DESTINATION ${VELMORA_DOC_DIR})

# What `cmake --install` puts where, and that the installed programs find
# their data there.
if(TARGET velmora-jigsaw)
  add_test(NAME install.layout
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/install-test.sh ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/tests/install_layout)
  set_tests_properties(install.layout PROPERTIES LABELS e2e TIMEOUT 300)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora-jigsaw)
set(CPACK_PACKAGE_VENDOR "The Velmora Jigsaw developers")
set(CPACK_PACKAGE_CONTACT "The Velmora Jigsaw developers <velmora-jigsaw@users.noreply.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "jigsaw puzzle game with bevelled, shadowed pieces")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Velmora Jigsaw cuts a picture into bevelled, shadowed pieces along a library\n"
  "of hand-drawn edge templates and deals them on a skinned playing surface.\n"
  "Drag, turn and snap the pieces together against the clock; clean wins enter\n"
  "a top-ten table, games can be saved and restored, and a running game can\n"
  "write a new game with a picture of your own.\n"
  "\n"
  "The package holds the player, three demo games and velmora-pack, the tool\n"
  "that makes and inspects game packages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
# Libraries from what the programs link; the rest is read at run time: the
# General MIDI sound font for MIDI music, Qt's window-system plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont, qt6-qpa-plugins")
# the desktop's programs open addresses, files and a game's help file
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-games.cmake)
include(CPack)
