cmake_minimum_required(VERSION 3.25)
# Fails when a folder includes another folder's internal header: outside
# its own folder, a source may include only interface headers
# (<folder>/<folder>.h, and <folder>/<sub>/<sub>.h for the window and X11
# layers) and the platform's scripted stand-ins. The tests of a folder
# (tests/<folder>/) may include that folder's internals and the test
# helpers under tests/. The fuzzers and benchmarks look inside on purpose
# and are not checked.
#
#   cmake -DSOURCE_DIR=<project> -P tools/check_interfaces.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(public_extras platform/scripted.h)
set(folders app calculator compute core display drawing extended files frame hydrometry kernel keyboard platform reading results terminal text python web tests)
set(faults "")
foreach(folder ${folders})
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(source ${sources})
    get_filename_component(source_dir ${source} DIRECTORY)
    # The folder whose internals this file may use.
    set(own ${source_dir})
    if(source MATCHES "^tests/([a-z_0-9]+)/")
      set(own ${CMAKE_MATCH_1})
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^#include \"[^\"]+\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        continue()  # beside the file itself
      endif()
      get_filename_component(header_dir ${header} DIRECTORY)
      get_filename_component(header_name ${header} NAME_WE)
      get_filename_component(header_last ${header_dir} NAME)
      if(header_name STREQUAL header_last OR header IN_LIST public_extras)
        continue()  # an interface header
      endif()
      if(header_dir STREQUAL own OR header_dir MATCHES "^${own}/" OR header MATCHES "^tests/")
        continue()  # the file's own folder, or a test helper
      endif()
      list(APPEND faults "${source}: includes ${header}, an internal header of ${header_dir}/")
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Only a folder's interface header may be included from outside it:\n  ${text}")
endif()
