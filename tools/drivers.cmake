# The graphics driver files, written at build time from the adapter table.
# The tool compiles the table and the file format directly, so it does not
# wait for (or depend on) the platform library.
add_executable(make_driver_files
  ${CMAKE_CURRENT_SOURCE_DIR}/make_driver_files.cpp
  ${PROJECT_SOURCE_DIR}/platform/adapters.cpp
  ${PROJECT_SOURCE_DIR}/platform/driver_file.cpp)
target_include_directories(make_driver_files PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(make_driver_files PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(KLOPF_DRIVER_FILES
  ${KLOPF_BIN_DIR}/CGA.GFX
  ${KLOPF_BIN_DIR}/EGAVGA.GFX
  ${KLOPF_BIN_DIR}/IBM8514.GFX
  ${KLOPF_BIN_DIR}/HERC.GFX
  ${KLOPF_BIN_DIR}/ATT.GFX
  ${KLOPF_BIN_DIR}/PC3270.GFX)
add_custom_command(
  OUTPUT ${KLOPF_DRIVER_FILES}
  COMMAND make_driver_files ${KLOPF_BIN_DIR}
  DEPENDS make_driver_files
  COMMENT "Writing the graphics driver files")
list(APPEND KLOPF_DATA_FILES ${KLOPF_DRIVER_FILES})
