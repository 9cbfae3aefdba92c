# Starts the real program headless on a recorded machine and checks that both
# reports are written.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
# Nothing on standard error when nothing failed, also without XDG_RUNTIME_DIR.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_RUNTIME_DIR
                        ${VINTREL} --snapshot ${MACHINE} --export-xml ${OUT}/report.xml --export-txt ${OUT}/report.txt
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vintrel exited with ${rc}: ${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "a headless run that succeeded wrote to standard error: ${err}")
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

# Any shipped language, for this run only.
execute_process(COMMAND ${VINTREL} --snapshot ${MACHINE} --language de --export-xml ${OUT}/de.xml
                RESULT_VARIABLE rc)
file(READ ${OUT}/de.xml de)
if(NOT rc EQUAL 0 OR NOT de MATCHES "<section name=\"Übersicht\">")
  message(FATAL_ERROR "the German report is not German")
endif()

# A write failure: a message on standard error and a non-zero status.
execute_process(COMMAND ${VINTREL} --snapshot ${MACHINE} --export-txt ${OUT}/no/such/folder/r.txt
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "cannot write the report")
  message(FATAL_ERROR "a failed write was not reported (status ${rc}): ${err}")
endif()

# Unknown language: usage error, no report; without a display as well.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        ${VINTREL} --language xx RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "no translation for xx")
  message(FATAL_ERROR "an unknown language without a display (status ${rc}): ${err}")
endif()
execute_process(COMMAND ${VINTREL} --language xx --export-txt ${OUT}/xx.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR EXISTS ${OUT}/xx.txt)
  message(FATAL_ERROR "an unknown language was accepted: ${err}")
endif()

# "-" is standard output.
execute_process(COMMAND ${VINTREL} --snapshot ${MACHINE} --export-txt -
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Network" OR EXISTS ${OUT}/-)
  message(FATAL_ERROR "the report did not go to standard output (status ${rc}): ${err}")
endif()

# A recording that cannot be written fails with the first failure named; an
# existing file is not taken for a folder.
file(WRITE ${OUT}/a-file "")
execute_process(COMMAND ${VINTREL} --record ${OUT}/a-file/rec RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(rc EQUAL 0 OR NOT err MATCHES "cannot record into .*a-file/rec: Not a directory" OR out MATCHES "Recorded")
  message(FATAL_ERROR "a failed recording was reported as success (status ${rc}): ${out}${err}")
endif()
execute_process(COMMAND ${VINTREL} --record ${OUT}/a-file RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "is a file, not a folder")
  message(FATAL_ERROR "an existing file as recording folder (status ${rc}): ${err}")
endif()

# An empty folder is no recorded machine.
file(MAKE_DIRECTORY ${OUT}/empty-machine)
execute_process(COMMAND ${VINTREL} --snapshot ${OUT}/empty-machine --export-txt ${OUT}/empty.txt
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "holds no recorded machine" OR EXISTS ${OUT}/empty.txt)
  message(FATAL_ERROR "an empty snapshot folder was shown (status ${rc}): ${err}")
endif()
