# The program's own cursors (resources/cursors/gen_cursors.py) and icons
# (resources/icons/gen_icons.py), drawn at build time.
#   rw_cursor_rc(<target> <var>)
#   rw_icon_rc(<target> <var>)
# draw the files for <target> in the calling directory's build folder and set <var> to a
# resource script naming them, for rw_add_forms(<target> RC ${<var>} ...).
include_guard(GLOBAL)
find_program(RW_PYTHON3 NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)

# <kind>: cursors or icons; the script resources/<kind>/gen_<kind>.py writes <kind>.rc.
function(_rw_drawn_rc target var kind)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_${kind})
  set(gen ${CMAKE_SOURCE_DIR}/resources/${kind}/gen_${kind}.py)
  add_custom_command(OUTPUT ${dir}/${kind}.rc
    COMMAND ${RW_PYTHON3} -B ${gen} ${dir}
    DEPENDS ${gen}
    COMMENT "Drawing the ${kind} of ${target}"
    VERBATIM)
  set(${var} ${dir}/${kind}.rc PARENT_SCOPE)
endfunction()

function(rw_cursor_rc target var)
  _rw_drawn_rc(${target} _rc cursors)
  set(${var} ${_rc} PARENT_SCOPE)
endfunction()

function(rw_icon_rc target var)
  _rw_drawn_rc(${target} _rc icons)
  set(${var} ${_rc} PARENT_SCOPE)
endfunction()
