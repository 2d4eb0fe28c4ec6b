# The demo games: velmora-demo-gen paints their pictures, skins and banners,
# synthesises their sounds and writes three packages, and the player with
# each package appended as a self-contained game; and the photo look. Generation is
# deterministic and takes a few seconds, so it runs in every build.
if(TARGET velmora-demo-gen AND TARGET velmora-templates)
  set(VELMORA_DEMO_DIR ${CMAKE_BINARY_DIR}/share/velmora-jigsaw/demo)
  set(VELMORA_DEMO_PACKAGES
    ${VELMORA_DEMO_DIR}/demo.jsp
    ${VELMORA_DEMO_DIR}/demo-skin.jsp
    ${VELMORA_DEMO_DIR}/demo-fullscreen.jsp)
  # The pages the games show; the player finds them beside the package or
  # beside the game executable, so they are written and installed with both.
  set(demo_pages velmora-demo-entry.html velmora-demo-scores.html velmora-demo-welcome.html)
  list(TRANSFORM demo_pages PREPEND ${VELMORA_DEMO_DIR}/ OUTPUT_VARIABLE VELMORA_DEMO_PACKAGE_PAGES)
  list(TRANSFORM demo_pages PREPEND ${CMAKE_BINARY_DIR}/bin/ OUTPUT_VARIABLE VELMORA_DEMO_GAME_PAGES)
  set(demo_outputs ${VELMORA_DEMO_PACKAGES} ${VELMORA_DEMO_PACKAGE_PAGES})
  set(demo_args --templates ${VELMORA_TEMPLATES} --packages ${VELMORA_DEMO_DIR})
  set(demo_depends velmora-demo-gen ${VELMORA_TEMPLATES})
  if(TARGET velmora-jigsaw)
    set(VELMORA_DEMO_GAMES
      ${CMAKE_BINARY_DIR}/bin/velmora-demo
      ${CMAKE_BINARY_DIR}/bin/velmora-demo-skin
      ${CMAKE_BINARY_DIR}/bin/velmora-demo-fullscreen)
    list(APPEND demo_outputs ${VELMORA_DEMO_GAMES} ${VELMORA_DEMO_GAME_PAGES})
    list(APPEND demo_args --player $<TARGET_FILE:velmora-jigsaw> --executables ${CMAKE_BINARY_DIR}/bin)
    list(APPEND demo_depends velmora-jigsaw)
  endif()
  add_custom_command(OUTPUT ${demo_outputs}
    COMMAND velmora-demo-gen ${demo_args}
    DEPENDS ${demo_depends}
    COMMENT "Generating the demo games"
    VERBATIM)
  # The look photo puzzles play in, in the data folder itself (where the
  # player finds it from build/bin as from an installed bin/).
  set(VELMORA_PHOTO_LOOK ${CMAKE_BINARY_DIR}/share/velmora-jigsaw/photo-look.jsp)
  add_custom_command(OUTPUT ${VELMORA_PHOTO_LOOK}
    COMMAND velmora-demo-gen --templates ${VELMORA_TEMPLATES} --photo-look ${VELMORA_PHOTO_LOOK}
    DEPENDS velmora-demo-gen ${VELMORA_TEMPLATES}
    COMMENT "Generating the photo look"
    VERBATIM)
  add_custom_target(velmora-photo-look ALL DEPENDS ${VELMORA_PHOTO_LOOK})
  add_dependencies(velmora-photo-look velmora-templates)
  add_custom_target(velmora-demos ALL DEPENDS ${demo_outputs})
  add_dependencies(velmora-demos velmora-templates)
  # the demo-generator tests read what the build wrote instead of making it
  # again in every case's process
  if(TARGET velmora-tests-demo-gen)
    target_compile_definitions(velmora-tests-demo-gen PRIVATE
      VELMORA_BUILT_TEMPLATES="${VELMORA_TEMPLATES}" VELMORA_BUILT_DEMOS="${VELMORA_DEMO_DIR}"
      VELMORA_BUILT_PHOTO_LOOK="${VELMORA_PHOTO_LOOK}")
    add_dependencies(velmora-tests-demo-gen velmora-demos velmora-photo-look)
  endif()
  if(TARGET velmora-play)
    add_dependencies(velmora-play velmora-demos velmora-photo-look)
  endif()
  install(FILES ${VELMORA_DEMO_PACKAGES} ${VELMORA_DEMO_PACKAGE_PAGES}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora-jigsaw/demo)
  install(FILES ${VELMORA_PHOTO_LOOK} DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora-jigsaw)
  if(VELMORA_DEMO_GAMES)
    install(PROGRAMS ${VELMORA_DEMO_GAMES} DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${VELMORA_DEMO_GAME_PAGES} DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endif()

# The painting loops run millions of times; they are optimised in every
# build type so that generating the demos stays a matter of seconds, also in
# the sanitizer build.
foreach(target velmora-demo-gen velmora-tests-demo-gen)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE -O2)
  endif()
endforeach()
