# Compile-fail checks: mistakes the toolkit promises to refuse at compile time.
#
#   rw_add_compile_fail(<name> SOURCE <file.cpp> LIBS <libs...> CASES <MACRO> <regex> ...)
#
# <file.cpp> must compile as it is (an object library built with everything else, so a case
# cannot pass on an unrelated error); each MACRO switches one mistake on. Every case becomes
# a ctest test `<name>.<MACRO>` that builds the file with the macro defined and passes only
# when the build fails and its output matches <regex> (the reason the case is about).
include_guard(GLOBAL)

set(RW_COMPILE_FAIL_RUNNER ${CMAKE_CURRENT_LIST_DIR}/RwCompileFailRun.cmake)

function(rw_add_compile_fail name)
  cmake_parse_arguments(C "" "SOURCE" "LIBS;CASES" ${ARGN})
  add_library(${name} OBJECT ${C_SOURCE})
  target_link_libraries(${name} PRIVATE ${C_LIBS})
  list(LENGTH C_CASES n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET C_CASES ${i} macro)
    list(GET C_CASES ${j} regex)
    set(target ${name}_${macro})
    add_library(${target} OBJECT EXCLUDE_FROM_ALL ${C_SOURCE})
    target_link_libraries(${target} PRIVATE ${C_LIBS})
    target_compile_definitions(${target} PRIVATE ${macro})
    add_test(NAME ${name}.${macro}
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DTARGET=${target}
                     "-DEXPECT=${regex}" -P ${RW_COMPILE_FAIL_RUNNER})
    # One build of the tree at a time: two ninja runs in one folder would race on its logs.
    set_tests_properties(${name}.${macro} PROPERTIES TIMEOUT 300 RESOURCE_LOCK rw_build_tree
                         LABELS compile_fail)
  endforeach()
endfunction()
