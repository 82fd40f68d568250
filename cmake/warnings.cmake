# Every target of the tree compiles with the same warnings. KLOPF_WERROR
# turns them into errors: off by default, so that a newer or other compiler
# than ours does not stop a user's or a packager's build; on in CI (the
# Makefile sets it when CI is set) and in the "dev" preset.
option(KLOPF_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
if(KLOPF_WERROR)
  add_compile_options(-Werror)
endif()
