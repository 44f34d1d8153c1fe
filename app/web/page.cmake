# Included by app/ once the program's target exists: the page's three files, and nothing else,
# go to the folder `page` of the build tree, which is what a web server serves.

# polyhedra_page(TARGET DIR): TARGET's .js and .wasm, named polyhedra, go to DIR beside the
# page's polyhedra.html, so that the page runs TARGET in the program's place (as the toolkit's
# conformance suite does, tests/web).
function(polyhedra_page target dir)
  # The page's description for search engines is the window's, from app/accessible_text.h.
  set(texts ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../accessible_text.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${texts})
  file(READ ${texts} text)
  if(NOT text MATCHES "WindowDescription =([^;]*);")
    message(FATAL_ERROR "${texts} has no WindowDescription")
  endif()
  string(REGEX MATCHALL "\"[^\"]*\"" pieces "${CMAKE_MATCH_1}")
  string(JOIN "" POLYHEDRA_PAGE_DESCRIPTION ${pieces})
  string(REPLACE "\"" "" POLYHEDRA_PAGE_DESCRIPTION "${POLYHEDRA_PAGE_DESCRIPTION}")
  if(POLYHEDRA_PAGE_DESCRIPTION MATCHES "[<>&\\\\]" OR POLYHEDRA_PAGE_DESCRIPTION STREQUAL "")
    message(FATAL_ERROR "WindowDescription is empty or not plain text for an HTML attribute")
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME polyhedra RUNTIME_OUTPUT_DIRECTORY ${dir})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/polyhedra.html ${dir}/polyhedra.html @ONLY)
endfunction()

set(POLYHEDRA_PAGE_DIR ${PROJECT_BINARY_DIR}/page)
polyhedra_page(polyhedra ${POLYHEDRA_PAGE_DIR})
