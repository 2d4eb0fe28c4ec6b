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
