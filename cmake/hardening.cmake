# The hardening of Debian's packages, for every target of a normal build
# (the programs, the window module, the tools): fortified string and memory
# functions, strong stack protectors, and a relocation table that is bound
# at start-up and then read-only. The sanitizer builds go without: their own
# checks cover more, and fortified calls would bypass their interceptors.
#
# Flags a distributor gives win (CFLAGS and CXXFLAGS, or CMAKE_<LANG>_FLAGS;
# CMake reads no CPPFLAGS, so debhelper appends them to both, and so does
# the README): a fortification level or stack protector named there is left
# as it is.
option(KLOPF_HARDEN "Build with the hardening flags of Debian's packages" ON)
if(KLOPF_HARDEN AND NOT KLOPF_SANITIZE AND NOT KLOPF_SANITIZE_THREAD)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" klopf_build_type)
  string(JOIN " " klopf_given_flags ${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_C_FLAGS_${klopf_build_type}}
              ${CMAKE_CXX_FLAGS_${klopf_build_type}})
  if(NOT klopf_given_flags MATCHES "-f(no-)?stack-protector")
    add_compile_options(-fstack-protector-strong)
  endif()
  add_compile_options(-Wformat -Werror=format-security)
  # Fortification works only with the optimiser on: the optimising build
  # types, or flags that name an optimisation level (a packager's None).
  if(NOT klopf_given_flags MATCHES "_FORTIFY_SOURCE")
    set(klopf_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
    if(klopf_given_flags MATCHES "(^| )-O[1-3sz]?( |$)" OR klopf_given_flags MATCHES "(^| )-Ofast( |$)")
      set(klopf_optimised "$<NOT:$<CONFIG:Debug>>")
    endif()
    # -U first: some compilers define a level of their own.
    add_compile_options("$<${klopf_optimised}:-U_FORTIFY_SOURCE>" "$<${klopf_optimised}:-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
