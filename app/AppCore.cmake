# app_core: the export units of the program (APP_CORE_SOURCES, set by app/CMakeLists.txt).
add_library(app_core STATIC ${APP_CORE_SOURCES})
target_include_directories(app_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/export)
target_compile_options(app_core PRIVATE -Woverloaded-virtual -Wsuggest-override)
# The profile picker is a skinned control; the upload wrapper imports Upvane.dll, bound when
# an upload first needs it.
target_link_libraries(app_core PUBLIC controls core editing toolkit engine_include Upvane_delayed)
# The converter and its nodes come from the engine's object library (Comhold); without the
# media dependencies the driver exists but cannot be created.
if(TARGET ve_comhold)
  target_link_libraries(app_core PUBLIC ve_comhold)
else()
  target_compile_definitions(app_core PRIVATE RW_NO_MEDIA_ENGINE)
endif()

# The export windows (setup wizard, progress, completion) over the export units and the
# video-site category list.
if(TARGET app_categories)
  add_library(app_export_windows STATIC ${CMAKE_CURRENT_SOURCE_DIR}/export/ConvertPreset.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/export/Convert.cpp ${CMAKE_CURRENT_SOURCE_DIR}/export/ConvertComplete.cpp)
  target_compile_options(app_export_windows PRIVATE -Woverloaded-virtual -Wsuggest-override)
  target_link_libraries(app_export_windows PUBLIC app_core app_categories shell32)
  if(NOT TARGET ve_comhold)
    target_compile_definitions(app_export_windows PRIVATE RW_NO_MEDIA_ENGINE)
  endif()
endif()

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
  add_subdirectory(tests)
endif()
