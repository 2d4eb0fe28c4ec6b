# The development viewer (tools/velmora-view) plays a package in a Qt window
# before the main window exists. velmora_tools() has already made its target
# from the folder's sources and linked the layers below the shell; the viewer
# needs the Qt shell layer as well, so without the shell it is not built.
if(TARGET velmora-view)
  if(VELMORA_SHELL)
    target_link_libraries(velmora-view PRIVATE velmora_shell)
    set_target_properties(velmora-view PROPERTIES AUTOMOC ON)
  else()
    set_target_properties(velmora-view PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endif()
