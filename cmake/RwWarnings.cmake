# Adding module folders: strict warnings for the toolkit and every module above it, and the
# modules made of sub-folders.
#
# An override with a drifted signature (an extra defaulted parameter, a changed type) compiles
# as a new function and is never called; these warnings catch it, and -Werror keeps them from
# scrolling by. The top level adds every module folder through rw_add_module, so a module
# named in RW_STRICT_MODULES (and every folder below it) gets the options without asking.
include_guard(GLOBAL)

set(RW_STRICT_MODULES toolkit core skin controls editing net app)
set(RW_STRICT_WARNINGS
    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>
    $<$<COMPILE_LANGUAGE:CXX>:-Wsuggest-override>
    $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)

# rw_add_module(<folder>): add_subdirectory, with the strict warnings for strict modules.
# A macro, so that the folder's PARENT_SCOPE settings reach the top level as before.
macro(rw_add_module _rw_m)
  if("${_rw_m}" IN_LIST RW_STRICT_MODULES)
    # Sub-directories copy the parent's COMPILE_OPTIONS when they are added: set them for
    # this one only, then restore.
    get_directory_property(_rw_saved_options COMPILE_OPTIONS)
    set_property(DIRECTORY APPEND PROPERTY COMPILE_OPTIONS ${RW_STRICT_WARNINGS})
    add_subdirectory(${_rw_m})
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_rw_saved_options}")
  else()
    add_subdirectory(${_rw_m})
  endif()
endmacro()

# rw_add_subfolders(): adds every sub-folder of this folder that has a CMakeLists.txt, in name
# order, for modules whose parts are folders. A macro for the same reason as rw_add_module.
macro(rw_add_subfolders)
  file(GLOB _rw_subdirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _rw_subdirs)
  foreach(_rw_d IN LISTS _rw_subdirs)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_rw_d} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_rw_d}/CMakeLists.txt)
      add_subdirectory(${_rw_d})
    endif()
  endforeach()
endmacro()
