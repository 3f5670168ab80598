# Writes the site's service worker (isolation.js) from its template with
# this build's version and the list of the site's files:
#
#   cmake -DSITE=FOLDER -DTEMPLATE=isolation.js -DVERSION=1.0.0 -P site_cache.cmake
#
# The version is the program's and a hash of every file of the site and of
# the worker, so that any change to a page, a script, the program or the
# worker gives a new worker,
# and with it a new cache.
file(GLOB names RELATIVE ${SITE} LIST_DIRECTORIES false ${SITE}/*)
list(REMOVE_ITEM names isolation.js)
list(SORT names)
file(SHA256 ${TEMPLATE} hashes)
string(APPEND hashes "\n")
set(SITE_FILES "")
foreach(name IN LISTS names)
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND hashes "${name} ${hash}\n")
  if(SITE_FILES)
    string(APPEND SITE_FILES ", ")
  endif()
  string(APPEND SITE_FILES "'${name}'")
endforeach()
string(SHA256 site_hash "${hashes}")
string(SUBSTRING ${site_hash} 0 16 site_hash)
set(SITE_VERSION ${VERSION}-${site_hash})
configure_file(${TEMPLATE} ${SITE}/isolation.js @ONLY)
