# cmake -DDIR=... -DFILES=a;b;... -DIN=polyhedra-worker.js.in -DOUT=... -P page_worker.cmake
# The page's service worker: its list of the page's FILES (in DIR), and its version, the
# SHA-256 of their contents, so that any change of any of them makes a new worker.
set(hashes)
foreach(file ${FILES})
  file(SHA256 ${DIR}/${file} hash)
  list(APPEND hashes "${file}:${hash}")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 POLYHEDRA_PAGE_VERSION)
list(TRANSFORM FILES REPLACE "(.+)" "\"\\1\"" OUTPUT_VARIABLE quoted)
list(JOIN quoted ", " POLYHEDRA_PAGE_FILES)
configure_file(${IN} ${OUT} @ONLY)
