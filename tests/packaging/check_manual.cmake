# A program's --version and --help against its manual page:
#   cmake -DTOOL=path/polyhedra-render -DNAME=polyhedra-render -DMANUAL=polyhedra-render.1
#         -DVERSION=x.y.z -P check_manual.cmake
# The version line is NAME and the project's version, the page's footer names the version; every option
# --help lists is documented in the page, and the page documents no option --help lacks.

execute_process(COMMAND ${TOOL} --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version STREQUAL "${NAME} ${VERSION}\n")
  message(FATAL_ERROR "--version printed '${version}' with status ${status}, "
                      "not '${NAME} ${VERSION}' with 0")
endif()

file(READ ${MANUAL} manual)
string(REGEX MATCH "\n\\.TH [^\n]*" title_line "${manual}")
string(FIND "${title_line}" "\"polyhedra ${VERSION}\"" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the page's title line '${title_line}' does not name version ${VERSION}")
endif()

execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "--help exited with status ${status}")
endif()

# In troff source a hyphen that must print as one is written \-.
string(REPLACE "\\-" "-" manual "${manual}")
string(REGEX MATCHALL "--[a-z][a-z-]*" help_options "${help}")
string(REGEX MATCHALL "--[a-z][a-z-]*" manual_options "${manual}")
list(REMOVE_DUPLICATES help_options)
list(REMOVE_DUPLICATES manual_options)
if(NOT help_options)
  message(FATAL_ERROR "--help lists no options:\n${help}")
endif()

set(undocumented ${help_options})
list(REMOVE_ITEM undocumented ${manual_options})
set(unlisted ${manual_options})
list(REMOVE_ITEM unlisted ${help_options})
if(undocumented OR unlisted)
  message(FATAL_ERROR "options in --help but not in the manual page: '${undocumented}'; "
                      "in the manual page but not in --help: '${unlisted}'")
endif()
