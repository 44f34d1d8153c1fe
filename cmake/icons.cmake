# The program's icon as PNG files at the sizes menus, docks and task bars ask for, made at
# build time from the scalable icon by rsvg-convert. The window program embeds them (its window
# icon) and installs them in the hicolor theme beside the SVG.

set(POLYHEDRA_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/io.github.polyhedra.Polyhedra.svg)
set(POLYHEDRA_ICON_SIZES 16 24 32 48 64 128 256)
# The window's own icon leaves out 256: X servers refuse a property that large, and Qt then
# drops the sizes after it.
set(POLYHEDRA_WINDOW_ICON_SIZES 16 24 32 48 64 128)
set(POLYHEDRA_ICON_DIR ${PROJECT_BINARY_DIR}/icons)

# Adds the rule that makes `png`, the icon at `size` x `size` pixels (its folder made too);
# call it in the directory of a target that depends on it.
function(polyhedra_icon_png png size)
  find_program(RSVG_CONVERT rsvg-convert)
  if(NOT RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert is missing: it makes the PNG icons "
                        "(Debian package librsvg2-bin, in scripts/deps.sh's build group)")
  endif()
  get_filename_component(folder ${png} DIRECTORY)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${POLYHEDRA_ICON_SVG}
    DEPENDS ${POLYHEDRA_ICON_SVG}
    COMMENT "Icon ${size} x ${size}"
    VERBATIM)
endfunction()

# Sets `out` to the PNG files, SIZE.png in POLYHEDRA_ICON_DIR, with the rules that make them;
# call it in the directory of a target that depends on them.
function(polyhedra_icon_pngs out)
  set(files)
  foreach(size ${POLYHEDRA_ICON_SIZES})
    polyhedra_icon_png(${POLYHEDRA_ICON_DIR}/${size}.png ${size})
    list(APPEND files ${POLYHEDRA_ICON_DIR}/${size}.png)
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
