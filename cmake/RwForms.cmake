# Form resources.
#   rw_add_forms(<target> [NO_MANIFEST] [RC <extra .rc files...>] [FORMS] <form.frm...>)
# compiles each text form to a binary form with the host tool formc, writes a resource
# script with one RCDATA per form (named after the upper-cased root class) plus the
# comctl32 v6 manifest, compiles it with windres and links the result into <target>.
# Works from any directory; formc is built natively once per build tree.
include_guard(GLOBAL)
include(ExternalProject)

set(RW_FORMC_DIR ${CMAKE_BINARY_DIR}/host/formc)
set(RW_FORMC ${RW_FORMC_DIR}/formc)
set(RW_MANIFEST ${CMAKE_SOURCE_DIR}/resources/comctl32-v6.manifest)

find_program(RW_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
ExternalProject_Add(formc_host
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/formc
  BINARY_DIR ${RW_FORMC_DIR}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${RW_HOST_CXX} -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${RW_FORMC})

function(rw_add_forms target)
  cmake_parse_arguments(F "NO_MANIFEST" "" "RC;FORMS" ${ARGN})
  set(forms ${F_FORMS} ${F_UNPARSED_ARGUMENTS})
  set(dir ${CMAKE_BINARY_DIR}/forms/${target})
  set(bins)
  foreach(frm IN LISTS forms)
    get_filename_component(frm ${frm} ABSOLUTE)
    get_filename_component(stem ${frm} NAME_WE)
    set(bin ${dir}/${stem}.tpf0)
    add_custom_command(OUTPUT ${bin}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${RW_FORMC} text2bin ${frm} ${bin}
      DEPENDS ${frm} formc_host ${RW_FORMC}
      COMMENT "Compiling form ${stem}"
      VERBATIM)
    list(APPEND bins ${bin})
  endforeach()
  set(rcargs)
  if(NOT F_NO_MANIFEST)
    list(APPEND rcargs --manifest ${RW_MANIFEST})
  endif()
  foreach(rc IN LISTS F_RC)
    get_filename_component(rc ${rc} ABSOLUTE)
    list(APPEND rcargs --include ${rc})
  endforeach()
  set(script ${dir}/forms.rc)
  set(obj ${dir}/forms.res.o)
  add_custom_command(OUTPUT ${script}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${RW_FORMC} rc ${script} ${rcargs} ${bins}
    DEPENDS ${bins} formc_host ${RW_FORMC} ${F_RC}
    VERBATIM)
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${script} -o ${obj}
    DEPENDS ${script} ${RW_MANIFEST} ${F_RC}
    COMMENT "Resources of ${target}"
    VERBATIM)
  add_custom_target(${target}_forms DEPENDS ${obj})
  add_dependencies(${target} ${target}_forms)
  target_link_libraries(${target} PRIVATE ${obj})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${obj})
endfunction()

# Embeds the forms in <dir>/*.frm in <target> once the whole tree is read (test targets are
# made in folders read after the one that asks); nothing when <target> is not built.
function(rw_add_forms_when_configured target dir)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _rw_add_forms_of [[${target}]] [[${dir}]])")
endfunction()
function(_rw_add_forms_of target dir)
  if(TARGET ${target})
    file(GLOB _forms CONFIGURE_DEPENDS ${dir}/*.frm)
    if(_forms)
      rw_add_forms(${target} ${_forms})
    endif()
  endif()
endfunction()

# The toolkit's streaming tests read forms embedded in their executable.
rw_add_forms_when_configured(toolkit_streaming_tests ${CMAKE_SOURCE_DIR}/toolkit/tests/forms)
