# Files the build names by path, checked when it is configured: a path that names no file is
# a configure error naming it, never a setting that quietly does nothing.

# polyhedra_named_files(PATH...): each PATH must exist.
function(polyhedra_named_files)
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE} names ${path}, which does not exist")
    endif()
  endforeach()
endfunction()

# polyhedra_leak_suppressions(FILE TEST...): LeakSanitizer, in the sanitized builds, reads its
# suppressions for the programs these tests run from FILE.
function(polyhedra_leak_suppressions file)
  polyhedra_named_files("${file}")
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${file}:print_suppressions=0")
endfunction()
