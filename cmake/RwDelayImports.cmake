# rw_delay_import_library(<name> <dll> <def>): an INTERFACE target <name> whose library binds
# each function the .def lists (decorated stdcall names, as in "socket@12") to <dll> when the
# function is first called instead of when the program starts. For DLLs that only a later
# step needs: the loader then maps them, and runs their set-up, off the start-up path.
function(rw_delay_import_library name dll def)
  get_filename_component(def_abs ${def} ABSOLUTE)
  set(out ${CMAKE_BINARY_DIR}/lib/lib${name}.a)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
    COMMAND ${CMAKE_DLLTOOL} -k -d ${def_abs} -D ${dll} -y ${out}
    DEPENDS ${def_abs} COMMENT "delay-import library of ${dll}")
  add_custom_target(${name}_lib DEPENDS ${out})
  add_library(${name} INTERFACE)
  add_dependencies(${name} ${name}_lib)
  target_link_libraries(${name} INTERFACE ${out})
  # Calls declared dllimport go through the import slots only; the linker keeps a slot's
  # first-call stub only when the stub itself is asked for, so each one is asked for.
  file(STRINGS ${def_abs} lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*@[0-9]+")
  foreach(line ${lines})
    string(STRIP "${line}" fn)
    target_link_options(${name} INTERFACE "-Wl,-u,_${fn}")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_abs})
endfunction()

# The system DLLs of the network client and the installer checks, sound output, and the
# file dialogs (with the printer DLLs they bring).
set(_rw_delay_dir ${CMAKE_CURRENT_LIST_DIR}/delay)
rw_delay_import_library(ws2_32_delayed WS2_32.dll ${_rw_delay_dir}/ws2_32.def)
rw_delay_import_library(crypt32_delayed CRYPT32.dll ${_rw_delay_dir}/crypt32.def)
rw_delay_import_library(wintrust_delayed WINTRUST.dll ${_rw_delay_dir}/wintrust.def)
rw_delay_import_library(winmm_delayed WINMM.dll ${_rw_delay_dir}/winmm.def)
rw_delay_import_library(comdlg32_delayed COMDLG32.dll ${_rw_delay_dir}/comdlg32.def)
