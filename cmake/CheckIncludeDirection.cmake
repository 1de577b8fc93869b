# Checks that every include between the libraries under src/ points one way:
#   common <- audio <- speech <- cloud <- control <- ui <- app
# A platform backend sits beside the library whose interface it implements (it may include that
# library and those below it); only the application includes a backend.
#
# Usage: cmake -DSOURCE_DIR=<src folder> -P CheckIncludeDirection.cmake
# Prints each include that points the wrong way and fails when there is one.

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR is not a folder: ${SOURCE_DIR}")
endif()

set(level_common 0)
set(level_audio 1)
set(level_speech 2)
set(level_platform/pulse 2)
set(level_cloud 3)
set(level_control 4)
set(level_platform/x11 4)
set(level_platform/dbus 4)
set(level_ui 5)
set(level_app 6)

# The library a path below src/ belongs to: its first folder, or platform/<backend>.
function(library_of path out)
  if(path MATCHES "^(platform/[^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(violations 0)
foreach(source IN LISTS sources)
  library_of("${source}" from)
  if(NOT DEFINED level_${from})
    message(SEND_ERROR "${source}: in no known library; add its folder to ${CMAKE_CURRENT_LIST_FILE}")
    math(EXPR violations "${violations} + 1")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    library_of("${header}" to)
    if(to STREQUAL "" OR to STREQUAL from OR NOT DEFINED level_${to})
      continue()
    endif()
    set(allowed FALSE)
    if(to MATCHES "^platform/")
      if(from STREQUAL "app")
        set(allowed TRUE)
      endif()
    elseif(${level_${to}} LESS ${level_${from}})
      set(allowed TRUE)
    elseif(from MATCHES "^platform/" AND ${level_${to}} EQUAL ${level_${from}})
      set(allowed TRUE) # the library whose interface the backend implements
    endif()
    if(NOT allowed)
      message("${source}: includes \"${header}\": ${from} must not depend on ${to}")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) point against the libraries' direction")
endif()
list(LENGTH sources count)
message("include direction: ${count} files checked, every include points down")
