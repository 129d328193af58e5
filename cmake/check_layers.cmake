cmake_minimum_required(VERSION 3.16)
# Fails when a source file includes a header of a layer it must not see.
# Run as: cmake -DSOURCE_DIR=... -P check_layers.cmake
#
# Each rule: a folder, and the header folders its files may include.
set(rules
  "src/console/model|console/model"
  "src/console/runtime|console/model console/runtime"
  "src/console/terminal|console/model console/runtime console/terminal"
  "src/screens|console/runtime screens applications"
  "src/applications|console/runtime screens applications"
  "src/control|console/runtime screens applications control")
# The entry alone puts the program together from every layer: main and the
# sessions it runs, on the local terminal or for a caller.
set(exempt "src/control/main.cpp" "src/control/sessions.h" "src/control/sessions.cpp")

set(failures "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 allowed)
  string(REPLACE " " ";" allowed "${allowed}")
  file(GLOB files "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
  foreach(file ${files})
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    if(relative IN_LIST exempt)
      continue()
    endif()
    file(STRINGS "${file}" includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)/[^/\"]*\".*" "\\1" dir "${line}")
      if(NOT dir IN_LIST allowed)
        string(APPEND failures "  ${relative}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes across the layers the wrong way:\n${failures}")
endif()
