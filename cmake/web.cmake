# The web pages: klopfwerk and klopfintro built to WebAssembly with Debian's
# emscripten, each on a page of its own, with an index page, the service
# worker that makes them work offline, manifests and icons. Configured from
# the top-level CMakeLists with emcmake (make web); everything lands in
# site/ of the build directory, which make serve-web serves.
#
# The build-time generators (driver and font files, glyph tables, icons) and
# the programs on the headless device (for the browser tests' references)
# are built for this machine in host/, by the same tree configured natively.
include(ExternalProject)

set(KLOPF_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(KLOPF_BIN_DIR ${KLOPF_SITE_DIR})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${KLOPF_SITE_DIR})
file(MAKE_DIRECTORY ${KLOPF_SITE_DIR} ${KLOPF_SITE_DIR}/icons)
set(KLOPF_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
set(KLOPF_WEB_DEVICE_DIR ${PROJECT_SOURCE_DIR}/platform/devices/web)

# Debian's emscripten finds its JavaScript parser (node-acorn) on the node
# module path of Debian's nodejs; another nodejs is told where it is.
set(KLOPF_NODE_PATH "/usr/share/nodejs")
if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
  set(KLOPF_NODE_PATH "$ENV{NODE_PATH}:${KLOPF_NODE_PATH}")
endif()
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=${KLOPF_NODE_PATH}")

# ---------------------------------------------------------------------------
# This machine's build of the generators and of the headless programs.
set(KLOPF_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KLOPF_GENERATED_DIR})
# The data file names, and the platform's table of font file names.
include(${PROJECT_SOURCE_DIR}/cmake/data_files.cmake)
set(KLOPF_HOST_DIR ${CMAKE_BINARY_DIR}/host)
set(KLOPF_HOST_BIN ${KLOPF_HOST_DIR}/bin)
set(KLOPF_WEB_DATA_NAMES ${KLOPF_DRIVER_FILES} HERSHEY.TXT)
foreach(entry IN LISTS KLOPF_STROKED_FONTS)
  string(REPLACE ":" ";" font ${entry})
  list(GET font 0 file)
  list(APPEND KLOPF_WEB_DATA_NAMES ${file})
endforeach()
list(TRANSFORM KLOPF_WEB_DATA_NAMES PREPEND ${KLOPF_HOST_BIN}/ OUTPUT_VARIABLE KLOPF_WEB_DATA_FILES)
set(KLOPF_HOST_GLYPH_TABLES ${KLOPF_HOST_DIR}/generated/glyph_tables.cpp)
set(KLOPF_HOST_ICON_DIR ${KLOPF_HOST_DIR}/packaging/icons)
# The programs bring the glyph tables along (the platform compiles them in).
set(KLOPF_HOST_TARGETS klopf_data klopf_install_files klopfwerk klopfintro)
if(CMAKE_GENERATOR MATCHES "Makefiles")
  # Shares the jobs of the make that builds the pages.
  set(klopf_host_build $(MAKE) ${KLOPF_HOST_TARGETS})
else()
  set(klopf_host_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${KLOPF_HOST_TARGETS})
endif()
ExternalProject_Add(klopf_host
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${KLOPF_HOST_DIR}
  # Not the web's toolchain: this machine's compilers.
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
  BUILD_COMMAND ${klopf_host_build}
  INSTALL_COMMAND ""
  # The tree's sources are its sources: it decides itself what is out of date.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${KLOPF_WEB_DATA_FILES} ${KLOPF_HOST_GLYPH_TABLES}
                   ${KLOPF_HOST_ICON_DIR}/64x64/apps/klopfwerk.png ${KLOPF_HOST_ICON_DIR}/64x64/apps/klopfintro.png)
# The programs' directories name this target for their data files.
add_custom_target(klopf_data)
add_dependencies(klopf_data klopf_host)

# ---------------------------------------------------------------------------
# The platform for the browser: its portable parts and the web device. The
# other devices, and the PNG files (libpng), have no place there.
add_compile_options(-pthread)
set(KLOPF_PLATFORM_DIR ${PROJECT_SOURCE_DIR}/platform)
include(${KLOPF_PLATFORM_DIR}/sources.cmake)
set(KLOPF_WEB_PLATFORM_SOURCES ${KLOPF_PLATFORM_FORMAT_SOURCES} ${KLOPF_PLATFORM_PICTURE_SOURCES}
                               ${KLOPF_PLATFORM_CORE_SOURCES} ${KLOPF_PLATFORM_WEB_SOURCES})
list(TRANSFORM KLOPF_WEB_PLATFORM_SOURCES PREPEND ${KLOPF_PLATFORM_DIR}/)
add_library(platform STATIC ${KLOPF_WEB_PLATFORM_SOURCES} ${KLOPF_HOST_GLYPH_TABLES})
target_include_directories(platform
  PUBLIC ${KLOPF_PLATFORM_DIR}/include
  PRIVATE ${KLOPF_PLATFORM_DIR} ${KLOPF_GENERATED_DIR})
add_dependencies(platform klopf_host)
# The version that --version prints.
target_compile_definitions(platform PRIVATE KLOPF_VERSION="${PROJECT_VERSION}")

# How every program is linked for its page: the program on a thread of its
# own (PROXY_TO_PTHREAD), blocking with Atomics.wait on shared memory; a
# module the page instantiates and starts itself (after the start gesture);
# the data files built in, in the current directory.
set(KLOPF_WEB_LIBRARY ${KLOPF_WEB_DEVICE_DIR}/web_device_library.js)
set(KLOPF_WEB_LINK_OPTIONS
  -pthread
  -sPROXY_TO_PTHREAD=1
  -sPTHREAD_POOL_SIZE=1
  -sEXIT_RUNTIME=1
  -sMODULARIZE=1
  -sEXPORT_NAME=createKlopfProgram
  -sINVOKE_RUN=0
  -sEXPORTED_RUNTIME_METHODS=callMain,ENV
  -sENVIRONMENT=web,worker
  -sINITIAL_MEMORY=33554432
  -sMALLOC=emmalloc
  --js-library=${KLOPF_WEB_LIBRARY})
foreach(data_file IN LISTS KLOPF_WEB_DATA_FILES)
  get_filename_component(data_name ${data_file} NAME)
  list(APPEND KLOPF_WEB_LINK_OPTIONS "SHELL:--embed-file ${data_file}@/${data_name}")
endforeach()
target_link_options(platform INTERFACE ${KLOPF_WEB_LINK_OPTIONS})

add_subdirectory(tempo)
add_subdirectory(intro)
set(KLOPF_WEB_PROGRAMS klopfwerk klopfintro)
foreach(program IN LISTS KLOPF_WEB_PROGRAMS)
  set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${KLOPF_WEB_LIBRARY} ${KLOPF_WEB_DATA_FILES})
endforeach()

# ---------------------------------------------------------------------------
# The pages around the programs.
set(KLOPF_PAGE_FILES index.html klopf_page.js klopf_page.css klopf_texts.js)
set(KLOPF_SITE_FILES "")
foreach(name IN LISTS KLOPF_PAGE_FILES)
  add_custom_command(
    OUTPUT ${KLOPF_SITE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${KLOPF_WEB_DIR}/${name} ${KLOPF_SITE_DIR}/${name}
    DEPENDS ${KLOPF_WEB_DIR}/${name})
  list(APPEND KLOPF_SITE_FILES ${KLOPF_SITE_DIR}/${name})
endforeach()
add_custom_command(
  OUTPUT ${KLOPF_SITE_DIR}/HERSHEY.TXT
  COMMAND ${CMAKE_COMMAND} -E copy ${KLOPF_HOST_BIN}/HERSHEY.TXT ${KLOPF_SITE_DIR}/HERSHEY.TXT
  DEPENDS klopf_host)
list(APPEND KLOPF_SITE_FILES ${KLOPF_SITE_DIR}/HERSHEY.TXT)

# Debian's Python, with Debian's imaging library and WebDriver bindings.
find_program(KLOPF_WEB_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KLOPF_WEB_PYTHON)
  find_program(KLOPF_WEB_PYTHON python3 REQUIRED)
endif()

# One page per program, from one template; each with its manifest and icons
# (the desktop icon scaled by whole multiples, as crisp as the screen).
set(klopfwerk_TITLE "KLOPFWERK")
set(klopfwerk_ABOUT "the tap-tempo meter: strike a key in time with the music and read its tempo")
set(klopfintro_TITLE "KLOPFINTRO")
set(klopfintro_ABOUT "the intro: a title animation with PC-speaker tones, then scrolling text")
set(KLOPF_ICON_SIZES 192 512)
foreach(program IN LISTS KLOPF_WEB_PROGRAMS)
  set(KLOPF_PROGRAM ${program})
  set(KLOPF_PROGRAM_TITLE ${${program}_TITLE})
  set(KLOPF_PROGRAM_ABOUT ${${program}_ABOUT})
  # Each program's own keys on the keypad.
  file(READ ${KLOPF_WEB_DIR}/${program}_keypad.html KLOPF_PROGRAM_KEYPAD)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KLOPF_WEB_DIR}/${program}_keypad.html)
  configure_file(${KLOPF_WEB_DIR}/program.html.in ${KLOPF_SITE_DIR}/${program}.html @ONLY)
  configure_file(${KLOPF_WEB_DIR}/program.webmanifest.in ${KLOPF_SITE_DIR}/${program}.webmanifest @ONLY)
  list(APPEND KLOPF_SITE_FILES ${KLOPF_SITE_DIR}/${program}.html ${KLOPF_SITE_DIR}/${program}.webmanifest)
  set(icons "")
  foreach(size IN LISTS KLOPF_ICON_SIZES)
    list(APPEND icons ${KLOPF_SITE_DIR}/icons/${program}-${size}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${icons} ${KLOPF_SITE_DIR}/icons/${program}-64.png
    COMMAND ${KLOPF_WEB_PYTHON} ${KLOPF_WEB_DIR}/scale_icon.py ${KLOPF_HOST_ICON_DIR}/64x64/apps/${program}.png
            ${KLOPF_SITE_DIR}/icons/${program} 64 ${KLOPF_ICON_SIZES}
    DEPENDS klopf_host ${KLOPF_WEB_DIR}/scale_icon.py
    COMMENT "Scaling the icon of ${program}")
  list(APPEND KLOPF_SITE_FILES ${icons} ${KLOPF_SITE_DIR}/icons/${program}-64.png)
endforeach()

# The service worker keeps every file of the site for offline use; its
# version is a digest of them all, so a new build replaces the old files.
set(KLOPF_PROGRAM_FILES "")
foreach(program IN LISTS KLOPF_WEB_PROGRAMS)
  list(APPEND KLOPF_PROGRAM_FILES
    ${KLOPF_SITE_DIR}/${program}.js ${KLOPF_SITE_DIR}/${program}.wasm ${KLOPF_SITE_DIR}/${program}.worker.js)
endforeach()
add_custom_command(
  OUTPUT ${KLOPF_SITE_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE_DIR=${KLOPF_SITE_DIR} -DTEMPLATE=${KLOPF_WEB_DIR}/sw.js.in
          -DOUTPUT=${KLOPF_SITE_DIR}/sw.js -P ${KLOPF_WEB_DIR}/make_service_worker.cmake
  DEPENDS ${KLOPF_SITE_FILES} ${KLOPF_WEB_PROGRAMS} ${KLOPF_WEB_DIR}/sw.js.in ${KLOPF_WEB_DIR}/make_service_worker.cmake
  COMMENT "Writing the service worker")
add_custom_target(klopf_site ALL DEPENDS ${KLOPF_SITE_FILES} ${KLOPF_SITE_DIR}/sw.js)

# ---------------------------------------------------------------------------
# The browser tests (ctest -L web), in Debian's chromium driven through
# chromium-driver. Each serves the site on a loopback port it picks.
include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests/web)
endif()
