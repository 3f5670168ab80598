# cmake -DXGETTEXT=... -DSOURCE_DIR=... -DFOLDERS=a;b -DOUTPUT=file.pot -DVERSION=x -P extract_messages.cmake
# The message template from the sources of FOLDERS, in file order, each
# message with the files it is in (no line numbers, so that a change
# elsewhere in a file leaves the template alone).
set(sources)
foreach(folder ${FOLDERS})
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
execute_process(
  COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: --add-location=file
          --keyword=translate --keyword=translate_with --keyword=translatable --keyword=translate_in_context:1c,2
          --package-name=velocity_profile --package-version=${VERSION}
          --msgid-bugs-address=velocity-profile@users.noreply.github.com
          --output=${OUTPUT} ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "xgettext failed (${result})")
endif()
