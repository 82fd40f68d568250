# The hardening of Debian's packages, for every target of a normal build
# (the programs, the window module, the tools): fortified string and memory
# functions, strong stack protectors, and a relocation table that is bound
# at start-up and then read-only. The sanitizer builds go without: their own
# checks cover more, and fortified calls would bypass their interceptors.
option(KLOPF_HARDEN "Build with the hardening flags of Debian's packages" ON)
if(KLOPF_HARDEN AND NOT KLOPF_SANITIZE)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # Fortification works only with the optimiser on, so not in a Debug build.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>" "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
