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

# A GoogleTest program. Each of its test suites is one CTest test, run in a process of its
# own (see cmake/KvTestSuites.cmake), except the suites named in KV_ISOLATED_SUITES, whose
# cases run in a process each; with KV_WHOLE_PROGRAM_TESTS, the program also runs all its
# other suites in one process, as one more test; its units are compiled over the precompiled header of
# the test programs of its kind.
function(kv_add_test_program name)
  cmake_parse_arguments(KV "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KV_SOURCES})
  target_link_libraries(${name} PRIVATE kvtestsupport kvruntime GTest::gtest GTest::gmock ${KV_LIBS})
  if(kvui IN_LIST KV_LIBS)
    kv_precompile(${name} test_ui REUSE kvtestsupport_ui)
  else()
    kv_precompile(${name} test REUSE kvtestsupport)
  endif()
  # The tests are listed when CTest runs, from the program as built, and written again
  # whenever the program is newer than the list.
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  set(environment "TZ=KVT-3:30" "KV_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}" "QT_QPA_PLATFORM=offscreen")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(program [==[$<TARGET_FILE:${name}>]==])
if(NOT EXISTS \"\${program}\")
  add_test([==[${name}.NotBuilt]==] [==[${name}.NotBuilt]==])
  return()
endif()
if(NOT EXISTS [==[${list_file}]==] OR \"\${program}\" IS_NEWER_THAN [==[${list_file}]==])
  include([==[${CMAKE_SOURCE_DIR}/cmake/KvTestSuites.cmake]==])
  kv_write_suite_tests(PROGRAM \"\${program}\" OUTPUT [==[${list_file}]==] NAME ${name}
    ENVIRONMENT [==[${environment}]==] ISOLATED [==[${KV_ISOLATED_SUITES}]==]
    CASE_TIMEOUT 120 SUITE_TIMEOUT 900 WHOLE ${KV_WHOLE_PROGRAM_TESTS})
endif()
include([==[${list_file}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
