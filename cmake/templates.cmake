# Our library of edge templates (all.qxjc): generated at build time by
# velmora-pack and installed beside the player, which reads it from its own
# folder when it writes packages.
if(TARGET velmora-pack)
  set(VELMORA_TEMPLATES ${CMAKE_BINARY_DIR}/bin/all.qxjc)
  add_custom_command(OUTPUT ${VELMORA_TEMPLATES}
    COMMAND velmora-pack templates -o ${VELMORA_TEMPLATES}
    DEPENDS velmora-pack
    COMMENT "Generating the edge-template library all.qxjc"
    VERBATIM)
  add_custom_target(velmora-templates ALL DEPENDS ${VELMORA_TEMPLATES})
  install(FILES ${VELMORA_TEMPLATES} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
