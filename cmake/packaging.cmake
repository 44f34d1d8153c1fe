# Installation and packages. On Linux: the programs, their manual pages, the Debian copyright
# and changelog and, once the window program is built, its desktop entry, AppStream metadata
# and menu icon; CPack makes a .deb. On Windows: polyhedra.exe (and polyhedra-render.exe where
# it is built) with a README for Windows users and the licence, which CPack puts in a .zip. In
# the web build: the page's files, alone in a .zip.
#
# Everything the window program brings is installed only when its target exists, so the same
# rules serve a tree that has no GUI backend yet.

include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/cmake/icons.cmake)

set(POLYHEDRA_APP_ID io.github.polyhedra.Polyhedra)
set(POLYHEDRA_HOMEPAGE https://github.com/polyhedra/polyhedra)
set(POLYHEDRA_MAINTAINER "The polyhedra developers <polyhedra@example.org>")
set(POLYHEDRA_SUMMARY "icosahedron turning with its dual dodecahedron inside")

set(packaging_src ${PROJECT_SOURCE_DIR}/packaging)
# Generated files; the tests read the manual pages from here.
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# gzip -9n: the most compression and no name or time stamp, so the package is reproducible.
function(polyhedra_gzip input output)
  execute_process(COMMAND gzip -9n -c ${input} OUTPUT_FILE ${output} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${input} failed")
  endif()
endfunction()

# The manual page `name`.1, with the project's version, compressed.
function(polyhedra_manual_page name)
  configure_file(${packaging_src}/${name}.1.in ${packaging_out}/man/${name}.1 @ONLY)
  polyhedra_gzip(${packaging_out}/man/${name}.1 ${packaging_out}/man/${name}.1.gz)
  install(FILES ${packaging_out}/man/${name}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# The Debian copyright file, in the machine-readable format, with the licence text of LICENSE.
function(polyhedra_debian_copyright output)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(FIND "${licence}" "Permission is hereby granted" start)
  string(SUBSTRING "${licence}" ${start} -1 licence)
  string(STRIP "${licence}" licence)
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence "${licence}")
  set(POLYHEDRA_LICENSE_TEXT " ${licence}")
  configure_file(${packaging_src}/copyright.in ${output} @ONLY)
endfunction()

function(polyhedra_install_linux)
  if(TARGET polyhedra-render)
    install(TARGETS polyhedra-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    polyhedra_manual_page(polyhedra-render)
  endif()
  if(TARGET polyhedra)
    install(TARGETS polyhedra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    polyhedra_manual_page(polyhedra)
    install(FILES ${packaging_src}/${POLYHEDRA_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${packaging_src}/${POLYHEDRA_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${packaging_src}/${POLYHEDRA_APP_ID}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size ${POLYHEDRA_ICON_SIZES})
      install(FILES ${POLYHEDRA_ICON_DIR}/${size}.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              RENAME ${POLYHEDRA_APP_ID}.png)
    endforeach()
  endif()
  polyhedra_debian_copyright(${packaging_out}/copyright)
  polyhedra_gzip(${packaging_src}/changelog ${packaging_out}/changelog.gz)
  install(FILES ${packaging_out}/copyright ${packaging_out}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endfunction()

# The zip's text files have Windows line endings, for Notepad and its kin.
function(polyhedra_install_windows)
  foreach(program polyhedra polyhedra-render)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION .)
    endif()
  endforeach()
  configure_file(${packaging_src}/windows/README.txt.in ${packaging_out}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${packaging_out}/LICENSE.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${packaging_out}/README.txt ${packaging_out}/LICENSE.txt DESTINATION .)
endfunction()

# The page as served: its folder's files side by side (app/web/page.cmake makes them).
function(polyhedra_install_web)
  if(TARGET polyhedra)
    install(DIRECTORY $<TARGET_FILE_DIR:polyhedra>/ DESTINATION .)
  endif()
endfunction()

if(WIN32)
  polyhedra_install_windows()
elseif(EMSCRIPTEN)
  polyhedra_install_web()
else()
  polyhedra_install_linux()
endif()

# The programs the packages hold, to build just them (CI configures with
# CMAKE_SKIP_INSTALL_ALL_DEPENDENCY so that cpack does not build everything first).
add_custom_target(packaged_programs)
foreach(program polyhedra polyhedra-render icons)
  if(TARGET ${program})
    add_dependencies(packaged_programs ${program})
  endif()
endforeach()

# CPack: the settings common to both packages, then each generator's own.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The polyhedra developers")
set(CPACK_PACKAGE_CONTACT ${POLYHEDRA_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${POLYHEDRA_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${POLYHEDRA_SUMMARY})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
elseif(EMSCRIPTEN)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-web)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # the files at the top, ready to serve
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${POLYHEDRA_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the extended description.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Polyhedra shows a regular icosahedron as a white wireframe and, inside it,
its dual dodecahedron as a red wireframe, turning about three axes about
twenty times a second. Three sliders set the rotation angles directly.
.
The package also holds polyhedra-render, which draws the same pictures
without a display, as PNG files or as a list of drawing operations.")
  if(TARGET polyhedra)
    # The Qt libraries come in through shlibdeps; the plugin that reaches the display is loaded
    # at run time, so no linker dependency names it.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
    # Qt's Wayland plugin: without it a Wayland desktop runs the program through XWayland.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
  endif()
endif()

include(CPack)
