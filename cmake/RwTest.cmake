# rw_add_test(<name> SOURCES ... [LIBS ...] [NO_GTEST_MAIN] [WRAPPER cmd args...]
#             [ENV VAR=value...] [TIMEOUT seconds])
# One GoogleTest executable, registered as one ctest test that runs under wine in the
# project's prefix (./rw test sets WINEPREFIX and DISPLAY).
function(rw_add_test name)
  cmake_parse_arguments(T "NO_GTEST_MAIN" "TIMEOUT" "SOURCES;LIBS;WRAPPER;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  endif()
  # Every test reaches the shared helpers (testing/support/rw_test.h); a test that links
  # the toolkit also gets its leak and swallowed-exception checks (toolkit/CMakeLists.txt).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/testing/support)
  set_target_properties(${name} PROPERTIES RW_TEST ON)
  add_test(NAME ${name}
           COMMAND ${T_WRAPPER} wine $<TARGET_FILE:${name}> --gtest_color=no
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "RW_BIN_DIR=${CMAKE_BINARY_DIR}/bin;RW_SOURCE_DIR=${CMAKE_SOURCE_DIR};RW_BUILD_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
endfunction()

# rw_add_bench(<name> SOURCES ... [LIBS ...]): a benchmark executable bench_<name>.exe,
# run by `./rw bench <name>` (not by ctest).
function(rw_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS})
endfunction()
