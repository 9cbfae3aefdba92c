# The real program's --export-json, --redact, --report-language, --diff and
# --log-csv on a recorded machine, with their exit statuses.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(run expect)
  execute_process(COMMAND ${VINTREL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "${expect}")
    message(FATAL_ERROR "vintrel ${ARGN}: exit ${rc}, not ${expect}: ${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(0 --snapshot ${MACHINE} --language de --report-language en --redact --export-json ${OUT}/r.json)
file(READ ${OUT}/r.json json)
if(NOT json MATCHES "\"language\": \"en\"" OR NOT json MATCHES "\"personalDataHidden\": true"
   OR NOT json MATCHES "\"value\": \"host-[0-9a-f]+\"")
  message(FATAL_ERROR "the JSON report is not English with personal data hidden")
endif()
run(2 --snapshot ${MACHINE} --report-language xx --export-json ${OUT}/x.json)

# A recording against itself, against its own JSON report, and against a
# copy with one value changed.
run(0 --diff ${MACHINE} ${MACHINE})
run(0 --snapshot ${MACHINE} --export-json ${OUT}/plain.json)
run(0 --diff ${OUT}/plain.json ${MACHINE})
file(COPY ${MACHINE}/ DESTINATION ${OUT}/changed)
file(READ ${OUT}/changed/raw/locale.txt locale)
string(REPLACE "currency_symbol=" "currency_symbol=EUR" locale "${locale}")
file(WRITE ${OUT}/changed/raw/locale.txt "${locale}")
run(1 --diff ${MACHINE} ${OUT}/changed)
if(NOT out STREQUAL "~ Operating System > TimeZone > Currency: \"\" -> \"EUR\"\n")
  message(FATAL_ERROR "unexpected difference: ${out}")
endif()
run(2 --diff ${MACHINE} ${OUT}/no-such-report.txt)

# Ctrl+C ends the log cleanly, every line complete.
execute_process(COMMAND timeout --preserve-status -s INT 2 ${VINTREL} --snapshot ${MACHINE} --log-csv ${OUT}/log.csv
                        --interval 0.2
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "--log-csv ended with ${rc} on SIGINT: ${err}")
endif()
file(STRINGS ${OUT}/log.csv lines)
list(LENGTH lines n)
if(n LESS 2)
  message(FATAL_ERROR "--log-csv wrote ${n} lines in 2 s")
endif()
file(READ ${OUT}/log.csv csv)
if(NOT csv MATCHES "^time,cpu0_usage_pct," OR NOT csv MATCHES "\n$")
  message(FATAL_ERROR "--log-csv: no header, or a line cut short")
endif()
