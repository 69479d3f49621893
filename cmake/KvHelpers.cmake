# Collects the .cpp files directly inside each listed folder (not its ui/ sub-folder).
function(kv_glob_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND result ${files})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Collects the .cpp files of each listed folder's ui/ sub-folder (the windows library).
function(kv_glob_ui_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/ui/*.cpp)
    list(APPEND result ${files})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A GoogleTest program; every test case runs as its own CTest test (its own process),
# so process-wide state (the clock anchor, probed libraries) starts fresh in each.
function(kv_add_test_program name)
  cmake_parse_arguments(KV "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KV_SOURCES})
  target_link_libraries(${name} PRIVATE kvtestsupport kvruntime GTest::gtest GTest::gmock ${KV_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 120)
endfunction()
