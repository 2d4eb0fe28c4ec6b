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

# One test executable per layer: tests/<layer>/*.cpp, linked with that layer.
function(velmora_layer_tests name)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(velmora-tests-${name} ${sources})
  target_link_libraries(velmora-tests-${name} PRIVATE velmora_${name} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(velmora-tests-${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(velmora-tests-${name} PRIVATE
    VELMORA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(velmora-tests-${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VELMORA_SEED=12345;QT_QPA_PLATFORM=offscreen")
endfunction()
