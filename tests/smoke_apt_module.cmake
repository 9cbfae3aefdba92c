# The program finds its APT module from its own folder, and a copy of it with
# no module beside it records the package manager as unavailable, with the
# reason, instead of failing. Both record this machine.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUT})
# Deep enough that every folder the copy looks in lies inside OUT.
set(copy ${OUT}/a/b/c)
file(MAKE_DIRECTORY ${copy})
file(COPY ${VINTREL} DESTINATION ${copy})
get_filename_component(name ${VINTREL} NAME)
# Found, the module answers; APT itself may still refuse (another test's
# package manager holding its cache), which is not the module's absence.
set(absent "available_error=The package manager module vintrel-apt.so is not installed")
foreach(run "found;${VINTREL};available=1" "missing;${copy}/${name};available=0")
  list(GET run 0 tag)
  list(GET run 1 program)
  list(GET run 2 expected)
  execute_process(COMMAND ${program} --no-update-check --record ${OUT}/${tag}
                  WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${tag}: vintrel exited with ${rc}: ${err}")
  endif()
  file(STRINGS ${OUT}/${tag}/raw/apt.txt lines REGEX "^available")
  if(tag STREQUAL "found" AND NOT "${expected}" IN_LIST lines)
    if("${absent}" IN_LIST lines OR NOT lines MATCHES "available_error=.")
      message(FATAL_ERROR "found: raw/apt.txt says ${lines}, not ${expected}")
    endif()
    message(STATUS "found: the module answered, APT refused: ${lines}")
  elseif(tag STREQUAL "missing" AND NOT "${expected}" IN_LIST lines)
    message(FATAL_ERROR "missing: raw/apt.txt says ${lines}, not ${expected}")
  endif()
endforeach()
if(NOT "${absent}" IN_LIST lines)
  message(FATAL_ERROR "missing: no reason given: ${lines}")
endif()
