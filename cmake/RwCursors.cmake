# The program's own cursors (resources/cursors/gen_cursors.py), and its icons with its
# version (resources/icon/gen_icon.py), drawn at build time.
#   rw_cursor_rc(<target> <var>)
#   rw_program_rc(<target> <var>)
# draw the files for <target> in the calling directory's build folder and set <var> to a
# resource script naming them, for rw_add_forms(<target> RC ${<var>} ...).
include_guard(GLOBAL)
find_program(RW_PYTHON3 NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)

function(rw_cursor_rc target var)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_cursors)
  set(gen ${CMAKE_SOURCE_DIR}/resources/cursors/gen_cursors.py)
  add_custom_command(OUTPUT ${dir}/cursors.rc
    COMMAND ${RW_PYTHON3} -B ${gen} ${dir}
    DEPENDS ${gen}
    COMMENT "Drawing the cursors of ${target}"
    VERBATIM)
  set(${var} ${dir}/cursors.rc PARENT_SCOPE)
endfunction()

# The icons and the version come from the project's version.
function(rw_program_rc target var)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_icon)
  set(gen ${CMAKE_SOURCE_DIR}/resources/icon/gen_icon.py)
  add_custom_command(OUTPUT ${dir}/version.rc
    COMMAND ${RW_PYTHON3} -B ${gen} ${dir} ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR}
            ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK}
    DEPENDS ${gen}
    COMMENT "Drawing the icons of ${target}"
    VERBATIM)
  set(${var} ${dir}/version.rc PARENT_SCOPE)
endfunction()
