# rw_add_test(<name> SOURCES ... [LIBS ...] [NO_GTEST_MAIN] [DESKTOP] [WRAPPER cmd args...]
#             [ENV VAR=value...] [TIMEOUT seconds])
# One GoogleTest executable, registered as one ctest test that runs under wine in the
# project's prefix (./rw test sets WINEPREFIX and DISPLAY). DESKTOP: the test moves focus,
# activation, capture or the cursor, which every process on the display shares, so such
# tests take turns.
function(rw_add_test name)
  cmake_parse_arguments(T "NO_GTEST_MAIN;DESKTOP" "TIMEOUT" "SOURCES;LIBS;WRAPPER;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  endif()
  # Every test reaches the shared helpers (testing/support/rw_test.h); a test that links
  # the toolkit also gets its leak and swallowed-exception checks (toolkit_test_checks.cpp,
  # added by toolkit/CMakeLists.txt).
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
  if(T_DESKTOP)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK desktop)
  endif()
endfunction()

# rw_add_bench(<name> SOURCES ... [LIBS ...]): a benchmark executable bench_<name>.exe,
# run by `./rw bench <name>` (not by ctest), with the shared harness (bench/support/rw_bench.h).
function(rw_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench/support)
endfunction()

# Every .cpp/.c file under a tests/ folder of a configured module must be built by some
# target; otherwise a test written into a file whose name matches no area is never run.
# Checked once the whole tree is configured. In a run that leaves modules or the media
# dependencies out, tests that need them are not built, so the files are only listed.
function(_rw_target_sources dir out)
  set(acc)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(srcs ${t} SOURCES)
    get_target_property(sdir ${t} SOURCE_DIR)
    if(NOT srcs)
      continue()
    endif()
    foreach(s IN LISTS srcs)
      if(NOT s MATCHES "^\\$<")
        get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${sdir}")
        list(APPEND acc "${abs}")
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _rw_target_sources(${sub} sub_acc)
    list(APPEND acc ${sub_acc})
  endforeach()
  set(${out} ${acc} PARENT_SCOPE)
endfunction()

function(_rw_check_test_sources)
  _rw_target_sources(${CMAKE_SOURCE_DIR} built)
  set(unbuilt)
  foreach(m IN LISTS RW_MODULES)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${m}/*.cpp ${CMAKE_SOURCE_DIR}/${m}/*.c)
    list(FILTER found INCLUDE REGEX "/tests/")
    foreach(f IN LISTS found)
      if(NOT f IN_LIST built)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
        list(APPEND unbuilt ${rel})
      endif()
    endforeach()
  endforeach()
  if(NOT unbuilt)
    return()
  endif()
  list(JOIN unbuilt "\n  " text)
  if(RW_LIMITED_RUN)
    message(STATUS "test files not built in this run (their tests need modules or media "
                   "dependencies it leaves out):\n  ${text}")
  else()
    message(FATAL_ERROR "test files that no test executable builds:\n  ${text}\n"
      "Each folder's CMakeLists.txt says which files make up its test executables (some group "
      "files by an area prefix, e.g. toolkit/tests/rtl_*.cpp): rename the file or add it there.")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _rw_check_test_sources)
