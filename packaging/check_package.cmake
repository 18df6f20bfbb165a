# Makes the release zip with cpack and fails unless it holds exactly the
# program, the licence and the usage text, in one top folder.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CPACK_COMMAND} --config ${CPACK_CONFIG} -G ZIP -B ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${output}")
endif()

set(zip ${WORK_DIR}/${PACKAGE_NAME}.zip)
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack made no ${PACKAGE_NAME}.zip:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip}
                RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${zip}: ${errors}")
endif()

string(STRIP "${listing}" listing)
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "/$")  # folders
list(SORT entries)
set(want ${PACKAGE_NAME}/LICENSE.txt ${PACKAGE_NAME}/USAGE.txt ${PACKAGE_NAME}/tarq-docker-proxy.exe)
if(NOT entries STREQUAL want)
  message(FATAL_ERROR "the package holds\n  ${entries}\nwant\n  ${want}")
endif()

# The usage text must open in Notepad as lines.
file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${WORK_DIR}/unpacked)
# file(READ) drops carriage returns in text mode, so read the bytes.
file(READ ${WORK_DIR}/unpacked/${PACKAGE_NAME}/USAGE.txt usage HEX)
string(REGEX REPLACE "(..)" "\\1 " pairs "${usage}")
if(NOT pairs MATCHES "0d 0a " OR pairs MATCHES "(^|[^0]. |0[^d] )0a ")
  message(FATAL_ERROR "USAGE.txt does not end its lines with CRLF")
endif()
message(STATUS "${zip}: ${entries}")
