# Every target of the tree compiles with the same warnings; KLOPF_WERROR
# (on by default, and always in CI) turns them into errors.
option(KLOPF_WERROR "Treat compiler warnings as errors" ON)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
if(KLOPF_WERROR)
  add_compile_options(-Werror)
endif()
