# The project's warnings, as a usage requirement of its own targets only: code built here from
# elsewhere (the vendored GoogleTest of a cross build) keeps its own flags.
add_library(polyhedra_warnings INTERFACE)
target_compile_options(polyhedra_warnings INTERFACE
  -Wall -Wextra -Wpedantic $<$<BOOL:${POLYHEDRA_WERROR}>:-Werror>)

# Links polyhedra_warnings into every target defined in DIR and the directories below it that
# belong to this source tree. Called once, after the last directory has been added, so that no
# target is left out, whoever adds it.
function(polyhedra_link_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE polyhedra_warnings)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdirectory}" NORMALIZE ours)
    if(ours)
      polyhedra_link_warnings(${subdirectory})
    endif()
  endforeach()
endfunction()
