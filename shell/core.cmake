# The shell's window logic above the model: plain C++, no Qt.
add_library(qv_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_startup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cities_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboard_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_enabling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/customize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_opener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_cells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/new_database.cpp
  ${CMAKE_CURRENT_LIST_DIR}/persons_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/popup_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/theme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_registry.cpp)
target_include_directories(qv_shell PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qv_shell PUBLIC qv_charts qv_editing qv_model qv_platform qv_texts qv_store)

# Its tests (the sanitizer build runs them too).
if(NOT QV_FUZZ AND EXISTS ${CMAKE_SOURCE_DIR}/tests/shell/core/CMakeLists.txt)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/shell/core ${CMAKE_BINARY_DIR}/tests/shell/core)
endif()
