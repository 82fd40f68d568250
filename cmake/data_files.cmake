# The data files the graphics layer reads at run time, written at build time
# into bin/ (beside the programs, where they look for them) by the tools of
# tools/. This is the one list of them: the build rules, the install rules and
# the platform's table of font file names (generated font_files.h) all come
# from here.

# Graphics driver files, one for each file stem of the adapter table
# (graphics/adapters.cpp); make_driver_files writes them all.
set(KLOPF_DRIVER_FILES CGA.GFX EGAVGA.GFX IBM8514.GFX HERC.GFX ATT.GFX PC3270.GFX)

# Stroked fonts, in font number order (1..4) -
# file : Hershey source in Debian's hershey-fonts-data : stroke weight (lines per stem)
#   [: light source : largest size drawn with its single strokes]
set(KLOPF_STROKED_FONTS
  "TRIPLEX.CHR:rowmant.jhf:3:rowmans.jhf:1"
  "SMALL.CHR:rowmans.jhf:1"
  "SANSSERF.CHR:rowmans.jhf:1"
  "GOTHIC.CHR:gothgbt.jhf:3")

set(HERSHEY_FONT_DIR /usr/share/hershey-fonts CACHE PATH "Hershey fonts (.jhf), Debian's hershey-fonts-data")
set(UNIFONT_HEX /usr/share/unifont/unifont.hex CACHE FILEPATH "GNU Unifont .hex file, Debian's unifont")
set(FONT_8X8_TTF /usr/share/fonts/pc/Px_IBM_CGA.ttf CACHE FILEPATH "8x8 PC ROM font, Debian's fonts-pc")

# The font file names by number, for the platform.
set(KLOPF_FONT_FILE_NAMES "")
foreach(entry IN LISTS KLOPF_STROKED_FONTS)
  string(REPLACE ":" ";" font ${entry})
  list(GET font 0 file)
  string(APPEND KLOPF_FONT_FILE_NAMES "    \"${file}\",\n")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/font_files.h.in ${KLOPF_GENERATED_DIR}/font_files.h @ONLY)
