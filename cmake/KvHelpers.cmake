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

# Precompiles one of cmake/pch/<kind>.h for the target's C++ units (its C units go without),
# or, given REUSE, takes the precompiled header another target made with the same flags.
function(kv_precompile target kind)
  if(NOT KV_PCH)
    return()
  endif()
  cmake_parse_arguments(KV "" "REUSE" "" ${ARGN})
  if(KV_REUSE)
    target_precompile_headers(${target} REUSE_FROM ${KV_REUSE})
  else()
    # Named through the include path rather than by its full path, so that the generated
    # header reads the same in every checkout and the compiler cache can share its output.
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<cmake/pch/${kind}.h>>")
  endif()
endfunction()

# A GoogleTest program; every test case runs as its own CTest test (its own process),
# so process-wide state (the clock anchor, probed libraries) starts fresh in each. Its
# units are compiled over the precompiled header of the test programs of its kind.
function(kv_add_test_program name)
  cmake_parse_arguments(KV "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KV_SOURCES})
  target_link_libraries(${name} PRIVATE kvtestsupport kvruntime GTest::gtest GTest::gmock ${KV_LIBS})
  if(kvui IN_LIST KV_LIBS)
    kv_precompile(${name} test_ui REUSE kvtestsupport_ui)
  else()
    kv_precompile(${name} test REUSE kvtestsupport)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 120)
endfunction()
