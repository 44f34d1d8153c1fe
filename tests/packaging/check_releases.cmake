# The newest release in the AppStream metadata and the top entry of the Debian changelog are
# the project's version, so that a new version cannot ship with the old history:
#   cmake -DVERSION=x.y.z -DMETAINFO=... -DCHANGELOG=... -P check_releases.cmake

file(READ ${METAINFO} metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" release "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the metainfo's newest release is '${CMAKE_MATCH_1}', not ${VERSION}")
endif()

file(STRINGS ${CHANGELOG} first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^polyhedra \\(([^)]*)\\) ")
  message(FATAL_ERROR "the changelog does not begin with an entry: '${first_line}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the changelog's top entry is '${CMAKE_MATCH_1}', not ${VERSION}")
endif()
