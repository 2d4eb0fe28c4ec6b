# Our library of edge templates (all.qxjc): generated at build time by
# velmora-pack; beside the programs in the build tree, in the data folder
# when installed (the programs look in both when they write packages).
if(TARGET velmora-pack)
  set(VELMORA_TEMPLATES ${CMAKE_BINARY_DIR}/bin/all.qxjc)
  add_custom_command(OUTPUT ${VELMORA_TEMPLATES}
    COMMAND velmora-pack templates -o ${VELMORA_TEMPLATES}
    DEPENDS velmora-pack
    COMMENT "Generating the edge-template library all.qxjc"
    VERBATIM)
  add_custom_target(velmora-templates ALL DEPENDS ${VELMORA_TEMPLATES})
  install(FILES ${VELMORA_TEMPLATES} DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora-jigsaw)
endif()

# The template-generator tests read the library the build wrote instead of
# generating it again in every case's process.
if(TARGET velmora-templates AND TARGET velmora-tests-pieces)
  target_compile_definitions(velmora-tests-pieces PRIVATE VELMORA_BUILT_TEMPLATES="${VELMORA_TEMPLATES}")
  add_dependencies(velmora-tests-pieces velmora-templates)
endif()
