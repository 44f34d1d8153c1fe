# The installed tree, from an install into a scratch prefix as the README gives it:
#   cmake -DBUILD=dir -DPREFIX=dir -DREADELF=readelf -P check_install.cmake
# The programs are there and stripped; the desktop entry, metainfo, manual pages, the SVG icon
# and a PNG icon of each size in hicolor, each as large as its folder says; the manifest lists
# every file installed, so that the uninstall the README gives leaves nothing behind, no empty
# folder either.

set(app_id io.github.polyhedra.Polyhedra)
# The build's install_manifest.txt and PREFIX are this run's alone, whatever other test runs
# in the same tree do meanwhile (CI runs the suite from several sessions at once).
file(LOCK ${BUILD}/install_manifest.lock GUARD PROCESS TIMEOUT 120)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --strip --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install ${BUILD} --strip --prefix ${PREFIX} failed")
endif()

set(problems)
set(expected
  bin/polyhedra bin/polyhedra-render
  share/man/man1/polyhedra.1.gz share/man/man1/polyhedra-render.1.gz
  share/applications/${app_id}.desktop share/metainfo/${app_id}.metainfo.xml
  share/icons/hicolor/scalable/apps/${app_id}.svg)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${app_id}.png)
endforeach()
foreach(file ${expected})
  if(NOT EXISTS ${PREFIX}/${file})
    list(APPEND problems "${file} is not installed")
  endif()
endforeach()

foreach(program polyhedra polyhedra-render)
  execute_process(COMMAND ${READELF} --section-headers ${PREFIX}/bin/${program}
                  OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
  if(failed OR sections MATCHES "\\.symtab|\\.debug_")
    list(APPEND problems "bin/${program} is not stripped")
  endif()
endforeach()

# A PNG's width and height are the big-endian words at bytes 16 and 20.
foreach(size 16 24 32 48 64 128 256)
  set(png ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${app_id}.png)
  if(EXISTS ${png})
    file(READ ${png} header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 16 dimensions)
    string(SUBSTRING "${dimensions}" 0 8 w)
    string(SUBSTRING "${dimensions}" 8 8 h)
    math(EXPR w "0x${w}")
    math(EXPR h "0x${h}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT w EQUAL size OR NOT h EQUAL size)
      list(APPEND problems "the ${size}x${size} icon is no ${size} x ${size} PNG (${w} x ${h})")
    endif()
  endif()
endforeach()

file(STRINGS ${PREFIX}/share/applications/${app_id}.desktop wm_class REGEX "^StartupWMClass=")
if(NOT wm_class)
  list(APPEND problems "the installed desktop entry has no StartupWMClass")
endif()

# Uninstall as the README says; nothing may remain under the prefix, not even a folder.
execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${BUILD}/install_manifest.txt
                -P ${CMAKE_CURRENT_LIST_DIR}/../../cmake/uninstall.cmake
                OUTPUT_QUIET RESULT_VARIABLE failed)
file(GLOB_RECURSE remaining LIST_DIRECTORIES true RELATIVE ${PREFIX} ${PREFIX}/*)
if(failed OR remaining)
  list(APPEND problems "left after the uninstall (status ${failed}): ${remaining}")
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "the installed tree:\n  ${text}")
endif()
file(REMOVE_RECURSE ${PREFIX})
