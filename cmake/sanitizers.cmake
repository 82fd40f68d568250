# Instrumented builds, for every target of the tree (the programs, the tests,
# the build-time tools): memory and undefined-behaviour checks, and the
# coverage feedback the fuzzers need.
#
#   KLOPF_SANITIZE  AddressSanitizer (with leak checks) and
#                   UndefinedBehaviorSanitizer; any finding ends the program.
#   KLOPF_FUZZ      also builds the fuzz targets of tests/fuzz (clang only);
#                   implies KLOPF_SANITIZE and adds the coverage hooks.
#   KLOPF_SANITIZE_THREAD  ThreadSanitizer (it cannot be combined with the
#                   others): data races between the program's thread and
#                   the window device's audio thread.
option(KLOPF_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KLOPF_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
option(KLOPF_FUZZ "Build the libFuzzer targets of tests/fuzz (needs clang)" OFF)

if(KLOPF_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KLOPF_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++ "
                        "-DCMAKE_C_COMPILER=clang")
  endif()
  set(KLOPF_SANITIZE ON CACHE BOOL "" FORCE)
endif()

if(KLOPF_SANITIZE)
  # A finding must fail the run, not scroll by: undefined behaviour halts too.
  set(klopf_sanitizer_flags
    -fsanitize=address,undefined
    -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_compile_options(${klopf_sanitizer_flags})
  add_link_options(${klopf_sanitizer_flags})
endif()

if(KLOPF_SANITIZE_THREAD)
  if(KLOPF_SANITIZE)
    message(FATAL_ERROR "KLOPF_SANITIZE_THREAD cannot be combined with KLOPF_SANITIZE or KLOPF_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(KLOPF_FUZZ)
  # Coverage hooks in all code; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
