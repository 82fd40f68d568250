# The stroked-font files (.CHR) from the Hershey fonts, and the bitmap glyph
# tables compiled into the platform. Sources: docs/data-sources.md.
set(HERSHEY_FONT_DIR /usr/share/hershey-fonts CACHE PATH "Hershey fonts (.jhf), Debian's hershey-fonts-data")
set(UNIFONT_HEX /usr/share/unifont/unifont.hex CACHE FILEPATH "GNU Unifont .hex file, Debian's unifont")
set(FONT_8X8_TTF /usr/share/fonts/pc/Px_IBM_CGA.ttf CACHE FILEPATH "8x8 PC ROM font, Debian's fonts-pc")

add_executable(hershey_to_chr
  ${CMAKE_CURRENT_SOURCE_DIR}/hershey_to_chr.cpp
  ${PROJECT_SOURCE_DIR}/platform/chr_file.cpp)
target_include_directories(hershey_to_chr PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(hershey_to_chr PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# font number : file : Hershey source : stroke weight (lines per stem)
#   [: light source : largest size drawn with its single strokes]
set(KLOPF_STROKED_FONTS
  "1:TRIPLEX.CHR:rowmant.jhf:3:rowmans.jhf:1"
  "2:SMALL.CHR:rowmans.jhf:1"
  "3:SANSSERF.CHR:rowmans.jhf:1"
  "4:GOTHIC.CHR:gothgbt.jhf:3")
foreach(entry IN LISTS KLOPF_STROKED_FONTS)
  string(REPLACE ":" ";" font ${entry})
  list(GET font 0 number)
  list(GET font 1 file)
  list(GET font 2 source)
  list(GET font 3 weight)
  set(light_arguments "")
  set(light_depends "")
  list(LENGTH font fields)
  if(fields EQUAL 6)
    list(GET font 4 light_source)
    list(GET font 5 light_sizes)
    set(light_arguments ${HERSHEY_FONT_DIR}/${light_source} ${light_sizes})
    set(light_depends ${HERSHEY_FONT_DIR}/${light_source})
  endif()
  add_custom_command(
    OUTPUT ${KLOPF_BIN_DIR}/${file}
    COMMAND hershey_to_chr ${number} ${weight} ${HERSHEY_FONT_DIR}/${source} ${KLOPF_BIN_DIR}/${file}
            ${light_arguments}
    DEPENDS hershey_to_chr ${HERSHEY_FONT_DIR}/${source} ${light_depends}
    COMMENT "Converting ${source} to ${file}")
  list(APPEND KLOPF_DATA_FILES ${KLOPF_BIN_DIR}/${file})
endforeach()

# The Hershey licence asks for its acknowledgement to travel with the font data.
add_custom_command(
  OUTPUT ${KLOPF_BIN_DIR}/HERSHEY.TXT
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSES/hershey.txt ${KLOPF_BIN_DIR}/HERSHEY.TXT
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSES/hershey.txt)
list(APPEND KLOPF_DATA_FILES ${KLOPF_BIN_DIR}/HERSHEY.TXT)

find_package(Freetype REQUIRED)
add_executable(make_glyph_tables
  ${CMAKE_CURRENT_SOURCE_DIR}/make_glyph_tables.cpp
  ${PROJECT_SOURCE_DIR}/platform/cp437.cpp)
target_include_directories(make_glyph_tables PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(make_glyph_tables PRIVATE Freetype::Freetype)
set_target_properties(make_glyph_tables PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(KLOPF_GLYPH_TABLES ${KLOPF_GENERATED_DIR}/glyph_tables.cpp)
add_custom_command(
  OUTPUT ${KLOPF_GLYPH_TABLES}
  COMMAND make_glyph_tables ${UNIFONT_HEX} ${FONT_8X8_TTF} ${KLOPF_GLYPH_TABLES}
  DEPENDS make_glyph_tables ${UNIFONT_HEX} ${FONT_8X8_TTF}
  COMMENT "Generating the bitmap glyph tables")
add_custom_target(klopf_glyph_tables DEPENDS ${KLOPF_GLYPH_TABLES})
list(APPEND PLATFORM_GENERATED_SOURCES ${KLOPF_GLYPH_TABLES})
# The platform library, defined later in platform/, compiles the table; it
# must wait for it (a generated source of another directory has no rule there).
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
  CALL add_dependencies platform klopf_glyph_tables)
