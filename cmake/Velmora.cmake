# One static library per layer folder; every .cpp in the folder belongs to it.
function(velmora_layer name)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(velmora_${name} STATIC ${sources})
  target_include_directories(velmora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(velmora_${name} PUBLIC ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VELMORA_LAYERS ${name})
endfunction()

# Registers each GoogleTest case of a test executable with CTest. In a
# sanitizer build the names get the prefix "asan." and the label "asan", so
# that one CTest run over both builds tells them apart. The environment goes
# in through `cmake -E env` as the test launcher: a list given to
# gtest_discover_tests' PROPERTIES is split apart on its way to the tests.
function(velmora_discover_tests target label)
  set(prefix "")
  if(VELMORA_SANITIZE)
    set(prefix "asan.")
    set(label "asan")
  endif()
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${VELMORA_TEST_ENV})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    TEST_PREFIX "${prefix}"
    PROPERTIES LABELS ${label} TIMEOUT 600)
endfunction()

# Common settings of a test executable; call it before linking our libraries.
# GoogleTest and then the C++ runtime come first on the link line: under C++20
# every object of ours carries weak copies of std::string members, and without
# the runtime ahead of our archives the linker would pull an unrelated object
# of ours (and all it needs) just to satisfy GoogleTest's string calls.
function(velmora_test_target target)
  target_link_libraries(${target} PRIVATE GTest::gtest_main GTest::gmock GTest::gtest stdc++)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE VELMORA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# One test executable per layer: tests/<layer>/*.cpp, linked with that layer.
function(velmora_layer_tests name)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(velmora-tests-${name} ${sources})
  velmora_test_target(velmora-tests-${name})
  target_link_libraries(velmora-tests-${name} PRIVATE velmora_${name})
  if(name STREQUAL "shell")
    # the page tests drive the page window directly: linked with its library,
    # which finds what it needs of ours in the test program
    target_link_libraries(velmora-tests-shell PRIVATE Qt6::Test velmora-pages Qt6::WebEngineWidgets Qt6::WebChannel)
    set_target_properties(velmora-tests-shell PROPERTIES AUTOMOC ON AUTORCC ON ENABLE_EXPORTS ON)
  endif()
  velmora_discover_tests(velmora-tests-${name} unit)
endfunction()

# Every tools/<name>/ folder is an executable <name>, linked with every layer
# below the shell and the libraries VELMORA_TOOL_LIBS_<name> lists. Its tests
# are tests/tools/<name>/*.cpp, built with the tool's sources except main.cpp
# into velmora-tests-<name> (velmora-tests-pack for velmora-pack).
function(velmora_tools)
  file(GLOB tool_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/tools/*)
  foreach(dir IN LISTS tool_dirs)
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(tool ${dir} NAME)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
      continue()
    endif()
    add_executable(${tool} ${sources})
    target_link_libraries(${tool} PRIVATE velmora_jigsaw ${VELMORA_TOOL_LIBS_${tool}})
    target_include_directories(${tool} PRIVATE ${dir})
    target_compile_definitions(${tool} PRIVATE VELMORA_VERSION="${PROJECT_VERSION}")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set_property(GLOBAL APPEND PROPERTY VELMORA_TOOLS ${tool})
  endforeach()
endfunction()

function(velmora_tool_tests tool)
  file(GLOB tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/tools/${tool}/*.cpp)
  if(NOT tests)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/${tool}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  string(REGEX REPLACE "^velmora-" "" short ${tool})
  set(target velmora-tests-${short})
  add_executable(${target} ${tests} ${sources})
  velmora_test_target(${target})
  target_link_libraries(${target} PRIVATE velmora_jigsaw ${VELMORA_TOOL_LIBS_${tool}})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tools/${tool})
  target_compile_definitions(${target} PRIVATE VELMORA_VERSION="${PROJECT_VERSION}")
  velmora_discover_tests(${target} unit)
endfunction()
