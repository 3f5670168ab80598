# cmake -DXGETTEXT=... -DMSGMERGE=... -DMSGFMT=... -DMSGATTRIB=... -DSOURCE_DIR=... -DFOLDERS=a;b
#       -DPO=language.po -DWORK=folder -DVERSION=x -P check_translations.cmake
# Fails, listing them, when a message of today's sources has no translation
# (or only a fuzzy one) in PO.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -DXGETTEXT=${XGETTEXT} -DSOURCE_DIR=${SOURCE_DIR} "-DFOLDERS=${FOLDERS}"
                        -DOUTPUT=${WORK}/messages.pot -DVERSION=${VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/extract_messages.cmake
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the messages could not be extracted")
endif()
execute_process(COMMAND ${MSGMERGE} --quiet --no-fuzzy-matching --output-file=${WORK}/merged.po ${PO} ${WORK}/messages.pot
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PO} cannot be merged with the sources' messages")
endif()
execute_process(COMMAND ${MSGFMT} --check --statistics --output-file=/dev/null ${WORK}/merged.po
                ERROR_VARIABLE statistics RESULT_VARIABLE result)
string(STRIP "${statistics}" statistics)
message(STATUS "${PO}: ${statistics}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PO} does not compile")
endif()
if(statistics MATCHES "untranslated|fuzzy")
  # The messages themselves, as the merged catalog's entries without a
  # (sure) translation.
  execute_process(COMMAND ${MSGATTRIB} --no-obsolete --untranslated ${WORK}/merged.po OUTPUT_VARIABLE untranslated)
  execute_process(COMMAND ${MSGATTRIB} --no-obsolete --only-fuzzy ${WORK}/merged.po OUTPUT_VARIABLE fuzzy)
  message(FATAL_ERROR "${PO}: these messages of the sources have no translation:\n${untranslated}${fuzzy}")
endif()
