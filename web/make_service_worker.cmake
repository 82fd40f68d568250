# Writes the service worker from its template: the list of every file of the
# site (kept for offline use) and a version that is a digest of them all.
#   cmake -DSITE_DIR=... -DTEMPLATE=sw.js.in -DOUTPUT=sw.js -P make_service_worker.cmake
file(GLOB_RECURSE site_files RELATIVE ${SITE_DIR} ${SITE_DIR}/*)
list(REMOVE_ITEM site_files sw.js)
list(SORT site_files)
set(digests "")
set(quoted "")
foreach(name IN LISTS site_files)
  file(SHA256 ${SITE_DIR}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND quoted "  './${name}',\n")
endforeach()
string(SHA256 KLOPF_SITE_VERSION "${digests}")
string(SUBSTRING ${KLOPF_SITE_VERSION} 0 16 KLOPF_SITE_VERSION)
set(KLOPF_SITE_FILES "  './',\n${quoted}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
