# Removes what an install put in place, from the list it wrote:
#   cmake -P cmake/uninstall.cmake [-DMANIFEST=build/default/install_manifest.txt]
# Each file the list names goes, then each folder that its removal left empty, up to (never
# including) the folder that holds everything the list names, the install's prefix. Folders
# that still hold anything are left as they are.

if(NOT DEFINED MANIFEST)
  set(MANIFEST ${CMAKE_CURRENT_LIST_DIR}/../build/default/install_manifest.txt)
endif()
if(NOT EXISTS ${MANIFEST})
  message(FATAL_ERROR "no install list at ${MANIFEST}: install first, or name it with -DMANIFEST=")
endif()
file(STRINGS ${MANIFEST} files)
if(NOT files)
  message(FATAL_ERROR "${MANIFEST} lists nothing")
endif()

# The deepest folder that holds every file the list names.
list(GET files 0 first)
get_filename_component(prefix ${first} DIRECTORY)
foreach(path ${files})
  string(FIND "${path}" "${prefix}/" at)
  while(NOT at EQUAL 0)
    get_filename_component(prefix ${prefix} DIRECTORY)
    string(FIND "${path}" "${prefix}/" at)
  endwhile()
endforeach()

foreach(path ${files})
  if(EXISTS ${path} OR IS_SYMLINK ${path})
    file(REMOVE ${path})
  endif()
endforeach()

# Emptied folders, deepest first: a folder goes only once nothing is left in it.
set(folders)
foreach(path ${files})
  get_filename_component(dir ${path} DIRECTORY)
  while(NOT dir STREQUAL prefix AND NOT dir STREQUAL "/")
    list(APPEND folders ${dir})
    get_filename_component(dir ${dir} DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)  # a folder sorts after every folder inside it
foreach(dir ${folders})
  if(IS_DIRECTORY ${dir})
    file(GLOB inside ${dir}/* ${dir}/.*)
    if(NOT inside)
      file(REMOVE_RECURSE ${dir})  # empty: this removes the folder alone
    endif()
  endif()
endforeach()
message(STATUS "Removed what ${MANIFEST} lists, below ${prefix}")
