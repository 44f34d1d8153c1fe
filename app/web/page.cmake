# Included by app/ once the program's target exists: the page's three files, and nothing else,
# go to the folder `page` of the build tree, which is what a web server serves.
set(POLYHEDRA_PAGE_DIR ${PROJECT_BINARY_DIR}/page)
set_target_properties(polyhedra PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${POLYHEDRA_PAGE_DIR})

# The page's description for search engines is the window's, from app/accessible_text.h.
set(texts ${CMAKE_CURRENT_LIST_DIR}/../accessible_text.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${texts})
file(READ ${texts} text)
if(NOT text MATCHES "kWindowDescription =([^;]*);")
  message(FATAL_ERROR "${texts} has no kWindowDescription")
endif()
string(REGEX MATCHALL "\"[^\"]*\"" pieces "${CMAKE_MATCH_1}")
string(JOIN "" POLYHEDRA_PAGE_DESCRIPTION ${pieces})
string(REPLACE "\"" "" POLYHEDRA_PAGE_DESCRIPTION "${POLYHEDRA_PAGE_DESCRIPTION}")
if(POLYHEDRA_PAGE_DESCRIPTION MATCHES "[<>&\\\\]" OR POLYHEDRA_PAGE_DESCRIPTION STREQUAL "")
  message(FATAL_ERROR "kWindowDescription is empty or not plain text for an HTML attribute")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/polyhedra.html ${POLYHEDRA_PAGE_DIR}/polyhedra.html
               @ONLY)
