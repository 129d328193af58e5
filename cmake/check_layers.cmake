cmake_minimum_required(VERSION 3.16)
# Fails when a source file under src/ includes what its layer must not see:
# a header of a layer it must not use, or (in the pure model) anything but
# the standard library's pure parts. Every folder under src/ that holds
# source files needs a rule; a file is ruled by the deepest rule folder it
# lies in, subfolders included.
# Run as: cmake -DSOURCE_DIR=... -P check_layers.cmake
#
# Each rule: a folder, and the header folders its files may include. Each
# layer sees only those below it, so no two layers see each other.
set(rules
  "src/console/model|console/model"
  "src/console/runtime|console/model console/runtime"
  "src/console/terminal|console/model console/runtime console/terminal"
  "src/screens|console/model console/runtime screens"
  "src/applications|console/model console/runtime screens applications"
  "src/inbox|console/model console/runtime inbox"
  "src/door|console/model console/runtime console/terminal inbox door"
  "src/desk|console/model console/runtime console/terminal screens applications inbox desk"
  "src/app|console/model console/runtime console/terminal screens applications inbox door desk app")

# The model is pure: of the system's headers it may include only these,
# which neither reach the operating system nor read a clock, a locale or the
# environment.
set(pure_folder "src/console/model")
set(pure_headers
  algorithm array bit bitset cassert charconv climits cmath compare concepts cstddef cstdint
  cstring deque functional initializer_list iterator limits map memory new numeric optional
  ranges set span stdexcept string string_view tuple type_traits unordered_map unordered_set
  utility variant vector)

set(failures "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.cc" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.hpp")
list(SORT files)
foreach(relative ${files})
  # The deepest rule whose folder holds the file.
  set(folder "")
  set(allowed "")
  foreach(rule ${rules})
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 candidate)
    string(LENGTH "${candidate}" length)
    string(LENGTH "${folder}" best)
    string(FIND "${relative}" "${candidate}/" at)
    if(at EQUAL 0 AND length GREATER best)
      set(folder "${candidate}")
      list(GET parts 1 allowed)
      string(REPLACE " " ";" allowed "${allowed}")
    endif()
  endforeach()
  if(folder STREQUAL "")
    get_filename_component(dir "${relative}" DIRECTORY)
    string(APPEND failures "  ${relative}: ${dir} has no rule in cmake/check_layers.cmake\n")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${relative}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(header "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "/[^/]*$" "" dir "${header}")
      if(header STREQUAL dir OR NOT dir IN_LIST allowed)
        string(APPEND failures "  ${relative}: ${line}\n")
      endif()
    elseif(folder STREQUAL pure_folder)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>" OR NOT CMAKE_MATCH_1 IN_LIST pure_headers)
        string(APPEND failures "  ${relative}: ${line} (the model includes no system header)\n")
      endif()
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes across the layers the wrong way:\n${failures}")
endif()
