# Starts the real program headless on a recorded machine and checks that both
# reports are written.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${VINTREL} --snapshot ${MACHINE} --export-xml ${OUT}/report.xml --export-txt ${OUT}/report.txt
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vintrel exited with ${rc}: ${err}")
endif()
foreach(f report.xml report.txt)
  if(NOT EXISTS ${OUT}/${f})
    message(FATAL_ERROR "${f} was not written")
  endif()
endforeach()
file(READ ${OUT}/report.xml xml)
if(NOT xml MATCHES "<section name=\"Network\">")
  message(FATAL_ERROR "the XML report lacks the Network section")
endif()
