# Helpers shared by the project's CMake files.

# Warnings for the project's own targets (not for third-party code).
function(parlino_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

# parlino_add_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library parlino_<NAME> whose headers are included as "<folder>/Header.h" from src/.
function(parlino_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(parlino_${name} STATIC ${ARG_SOURCES})
  target_include_directories(parlino_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(parlino_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  parlino_target_defaults(parlino_${name})
endfunction()

# parlino_add_test(NAME SOURCES ... LIBS ... LABEL unit|integration|e2e|ui
#                  [MAIN core|gui|desktop|none] [RESOURCE_LOCK ...] [TIMEOUT seconds])
# One test executable run by CTest as one test. MAIN picks the GoogleTest main: `core` runs a
# QCoreApplication, `gui` a QApplication (needs a display), `desktop` a QApplication on a
# private desktop with a window manager and a tray host (tests/support/desktop), `none` brings
# its own main.
function(parlino_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;MAIN;TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN core)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock)
  if(NOT ARG_MAIN STREQUAL "none")
    target_link_libraries(${name} PRIVATE parlino_test_main_${ARG_MAIN})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  parlino_target_defaults(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABEL}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "GGML_NO_BACKTRACE=1;QT_QUICK_BACKEND=software;PARLINO_SOURCE_DIR=${PROJECT_SOURCE_DIR};PARLINO_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
endfunction()
