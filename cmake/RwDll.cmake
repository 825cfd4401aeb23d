# rw_stdcall_dll(<target> <def file>): <target> is a SHARED library whose exports are
# undecorated stdcall names (.def lists the decorated names, e.g. "OvLog@4"). Callers link
# <target>_import, an import library made by dlltool --kill-at so that their decorated
# references resolve to the undecorated exports, or <target>_delayed to bind them on first use.
function(rw_stdcall_dll target def)
  get_filename_component(def_abs ${def} ABSOLUTE)
  target_link_options(${target} PRIVATE -Wl,--kill-at ${def_abs})
  set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${def_abs})
  get_target_property(out ${target} OUTPUT_NAME)
  if(NOT out)
    set(out ${target})
  endif()
  set(implib ${CMAKE_BINARY_DIR}/lib/lib${out}_stdcall.a)
  add_custom_command(OUTPUT ${implib}
    COMMAND ${CMAKE_DLLTOOL} -k -d ${def_abs} -D ${out}.dll -l ${implib}
    DEPENDS ${def_abs} COMMENT "import library of ${out}.dll")
  add_custom_target(${target}_implib DEPENDS ${implib} ${target})
  add_library(${target}_import INTERFACE)
  add_dependencies(${target}_import ${target}_implib)
  target_link_libraries(${target}_import INTERFACE ${implib})
  # <target>_delayed: the same functions bound when first called (rw_delay_import_library).
  rw_delay_import_library(${target}_delayed ${out}.dll ${def_abs})
  add_dependencies(${target}_delayed ${target})
  get_target_property(inc ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(inc)
    target_include_directories(${target}_import INTERFACE ${inc})
    target_include_directories(${target}_delayed INTERFACE ${inc})
  endif()
endfunction()
