# Regenerates the character-set tables and compares them with the checked-in file.
execute_process(COMMAND ${PYTHON} ${SOURCE}/exchange/tools/make_charset_tables.py ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the table generator failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${SOURCE}/exchange/charset_tables.inc
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "exchange/charset_tables.inc differs from what the generator writes")
endif()
