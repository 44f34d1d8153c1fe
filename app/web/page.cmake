# Included by app/ once the program's target exists: the page's files, and nothing else, go to
# the folder `page` of the build tree, which is what a web server serves.

include(${PROJECT_SOURCE_DIR}/cmake/icons.cmake)

# The page's icons, made from the project's icon: the tab's, the home screen's on phones that
# take the apple-touch-icon, and the two sizes an installed web app asks its manifest for.
set(POLYHEDRA_PAGE_ICON_SIZES 32 180 192 512)
set(POLYHEDRA_PAGE_MANIFEST_ICON_SIZES 192 512)

# polyhedra_page(TARGET DIR): TARGET's .js and .wasm, named polyhedra, go to DIR beside the
# page's polyhedra.html, its style sheet, its start script, its manifest with the icons and its
# service worker, so that the page runs TARGET in the program's place (as the toolkit's
# conformance suite does, tests/web). The worker's cache is named after the hash of all the
# other files, made once they are built.
function(polyhedra_page target dir)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  # The page's description for search engines is the window's, from app/accessible_text.h.
  set(texts ${here}/../accessible_text.h)
  set(shell ${here}/../shell.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${texts} ${shell})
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
  # The caption, the window's, from app/shell.h.
  file(READ ${shell} text)
  if(NOT text MATCHES "Caption = \"([^\"<>&\\\\]+)\";")
    message(FATAL_ERROR "${shell} has no plain-text Caption")
  endif()
  set(POLYHEDRA_PAGE_CAPTION "${CMAKE_MATCH_1}")
  set(POLYHEDRA_PAGE_THEME "#000000")       # the icon's ground and the picture's
  set(POLYHEDRA_PAGE_BACKGROUND "#f4f4f4")  # the page's (polyhedra.css)
  set(icons)
  foreach(size ${POLYHEDRA_PAGE_MANIFEST_ICON_SIZES})
    list(APPEND icons "    {\"src\": \"icon-${size}.png\", \"sizes\": \"${size}x${size}\", \"type\": \"image/png\"}")
  endforeach()
  list(JOIN icons ",\n" POLYHEDRA_PAGE_ICONS)

  set_target_properties(${target} PROPERTIES OUTPUT_NAME polyhedra RUNTIME_OUTPUT_DIRECTORY ${dir})
  configure_file(${here}/polyhedra.html ${dir}/polyhedra.html @ONLY)
  configure_file(${here}/polyhedra.webmanifest.in ${dir}/polyhedra.webmanifest @ONLY)
  configure_file(${here}/polyhedra.css ${dir}/polyhedra.css COPYONLY)
  configure_file(${here}/polyhedra-start.js ${dir}/polyhedra-start.js COPYONLY)
  set(files polyhedra.html polyhedra.css polyhedra-start.js polyhedra.js polyhedra.wasm
            polyhedra.webmanifest)

  set(made)
  foreach(size ${POLYHEDRA_PAGE_ICON_SIZES})
    polyhedra_icon_png(${dir}/icon-${size}.png ${size})
    list(APPEND files icon-${size}.png)
    list(APPEND made ${dir}/icon-${size}.png)
  endforeach()

  set(worker ${dir}/polyhedra-worker.js)
  # The linker's .js and .wasm are known to ninja only as the target's file, so the worker
  # depends on that and on the other files by name.
  set(others ${files})
  list(REMOVE_ITEM others polyhedra.js polyhedra.wasm)
  list(TRANSFORM others PREPEND ${dir}/ OUTPUT_VARIABLE paths)
  add_custom_command(OUTPUT ${worker}
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} "-DFILES=${files}" -DIN=${here}/polyhedra-worker.js.in
            -DOUT=${worker} -P ${here}/page_worker.cmake
    DEPENDS $<TARGET_FILE:${target}> ${paths} ${here}/polyhedra-worker.js.in
            ${here}/page_worker.cmake
    COMMENT "The page's service worker, named after its files"
    VERBATIM)
  add_custom_target(${target}_page ALL DEPENDS ${worker} ${made})
  add_dependencies(${target}_page ${target})
endfunction()

set(POLYHEDRA_PAGE_DIR ${PROJECT_BINARY_DIR}/page)
polyhedra_page(polyhedra ${POLYHEDRA_PAGE_DIR})
