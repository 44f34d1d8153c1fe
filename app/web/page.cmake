# Included by app/ once the program's target exists: the page's three files, and nothing else,
# go to the folder `page` of the build tree, which is what a web server serves.
set(POLYHEDRA_PAGE_DIR ${PROJECT_BINARY_DIR}/page)
set_target_properties(polyhedra PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${POLYHEDRA_PAGE_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/polyhedra.html ${POLYHEDRA_PAGE_DIR}/polyhedra.html
               COPYONLY)
