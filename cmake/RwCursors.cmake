# The program's own cursors (resources/cursors/gen_cursors.py) and icons.
#   rw_cursor_rc(<target> <var>)
# draws the cursor files for <target> in the calling directory's build folder and sets
# <var> to a resource script naming them, for rw_add_forms(<target> RC ${<var>} ...).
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

# The program's own icons (resources/icons/gen_icons.py).
#   rw_icon_rc(<target> <var>)
# draws the icon files for <target> and sets <var> to a resource script naming them.
function(rw_icon_rc target var)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_icons)
  set(gen ${CMAKE_SOURCE_DIR}/resources/icons/gen_icons.py)
  add_custom_command(OUTPUT ${dir}/icons.rc
    COMMAND ${RW_PYTHON3} -B ${gen} ${dir}
    DEPENDS ${gen}
    COMMENT "Drawing the icons of ${target}"
    VERBATIM)
  set(${var} ${dir}/icons.rc PARENT_SCOPE)
endfunction()
