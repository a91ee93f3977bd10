# xol_add_gtest(NAME TARGET [EACH [FRESH_HOME]] [LAUNCHER command...] [PROPERTIES prop value...])
#
# Registers the GoogleTest program TARGET as the one test NAME, run by
# run_gtest.sh: all its cases in one process, and a case that does not pass
# there again alone in a fresh process, so that a case passes as it does
# alone while the program starts once rather than once a case (a start of a
# test program loads every folder's library with its sanitizer data). The
# failing cases are named in the test's output. EACH runs every case in a
# process of its own (cases that start daemons or windows), FRESH_HOME each
# with a home folder of its own; LAUNCHER is put before the runner (a virtual
# display for the whole program).
set(XOL_RUN_GTEST ${CMAKE_CURRENT_LIST_DIR}/run_gtest.sh)
function(xol_add_gtest name target)
  cmake_parse_arguments(PARSE_ARGV 2 arg "EACH;FRESH_HOME" "" "LAUNCHER;PROPERTIES")
  set(mode)
  if(arg_EACH)
    set(mode --each)
    if(arg_FRESH_HOME)
      list(APPEND mode --fresh-home)
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${arg_LAUNCHER} bash ${XOL_RUN_GTEST} ${mode} $<TARGET_FILE:${target}>)
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 ${arg_PROPERTIES})
  xol_test_paths(${name})
endfunction()

# Gives the tests NAMES the paths they find at run time (source tree,
# artifacts folder, headless program) in their environment; compiled in, they
# would make every clone at another path compile the tests anew.
function(xol_test_paths)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "XOL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
                                                       "XOL_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts" "XOL_PROGRAM=$<TARGET_FILE:xol>")
endfunction()
