# Where the project is found and where its faults are reported, for --help
# and --version, the man pages, the software-centre metadata and the
# package. The project has no address of its own yet: the home page is
# "not yet published" and the mail address is a placeholder (example.org),
# said as such wherever it is shown.
set(KLOPF_CONTACT_ADDRESS klopfwerk@example.org)
set(KLOPF_HOME_PAGE_TEXT "not yet published")
set(KLOPF_CONTACT_LINE "Home page: ${KLOPF_HOME_PAGE_TEXT}; bugs: ${KLOPF_CONTACT_ADDRESS} (a placeholder)")

# The copyright file as a program finds it from its own directory: in an
# install (libexec/klopfwerk to share/doc/klopfwerk), and in a build tree
# (bin/ to the staged packaging/).
include(GNUInstallDirs)
file(RELATIVE_PATH KLOPF_PROGRAM_TO_COPYRIGHT ${CMAKE_INSTALL_FULL_LIBEXECDIR}/klopfwerk
     ${CMAKE_INSTALL_FULL_DOCDIR}/copyright)
file(RELATIVE_PATH KLOPF_BUILD_PROGRAM_TO_COPYRIGHT ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/packaging/copyright)
configure_file(${CMAKE_CURRENT_LIST_DIR}/project_facts.h.in ${CMAKE_BINARY_DIR}/generated/project_facts.h @ONLY)
