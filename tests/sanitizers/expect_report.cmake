# Runs the canary with one fault and passes only if the process failed and
# printed the sanitizer's report for it.
execute_process(COMMAND "${CANARY}" "${FAULT}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "'${FAULT}' went unnoticed: the canary exited 0\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${REPORT}")
  message(FATAL_ERROR "'${FAULT}' failed (${status}) without the expected report '${REPORT}'\n${out}${err}")
endif()
