# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the service worker (sw.js) into the site: its cache is named after a
# hash of every file it keeps, so each build that changes any of them caches
# anew, and the list of files is the one the site was built with, each with
# its own digest, by which the worker knows this build's files from another's.
#   cmake -DSITE=dir -DTEMPLATE=sw.js -DFILES="a|b|c" -P site_worker.cmake
string(REPLACE "|" ";" files "${FILES}")
set(digests "")
set(quoted "")
foreach(file IN LISTS files)
  file(SHA256 "${SITE}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  if(quoted)
    string(APPEND quoted ", ")
  endif()
  string(APPEND quoted "['${file}', '${digest}']")
  if(file STREQUAL "index.html")
    set(page_digest ${digest})
  endif()
endforeach()
string(SHA256 site_digest "${digests}")
string(SUBSTRING "${site_digest}" 0 16 CUBEFALL_SITE_HASH)
# The folder itself is the page, as a host serves it.
set(CUBEFALL_SITE_FILES "['./', '${page_digest}'], ${quoted}")
# Its comments, bar the licence's first line, stay in the source: every
# visitor's phone fetches the worker.
file(READ "${TEMPLATE}" worker)
string(REGEX REPLACE "\n[ ]*//[^\n]*" "" worker "${worker}")
string(CONFIGURE "${worker}" worker @ONLY)
file(WRITE "${SITE}/sw.js" "${worker}")
