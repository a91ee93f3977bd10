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

# xol_test_programs(GROUP PREFIX MAIN PCH LINKS libraries... SOURCES files...)
#
# Makes the programs of the test files SOURCES, all of one folder: eight
# files to a unit (grouped/tests-GROUP_<k>.cpp) and one program named after
# it, and each file that xol_unity_excluded.cmake lists a program of its own,
# PREFIX<file>. Every program links the objects of MAIN (a main that runs
# the cases of the file XOL_TEST_FILE names) and LINKS, and takes the
# precompiled header of PCH ("" for none). For each file (its path relative
# to the source tree, as a C identifier: KEY) xol_program_of_KEY names its
# program, and xol_test_file_of_KEY is that path when the program holds
# other files too.
function(xol_test_programs group prefix main pch)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "LINKS;SOURCES")
  xol_grouped_sources(units tests-${group} ${arg_SOURCES})
  foreach(unit ${units})
    if(unit MATCHES "^${CMAKE_BINARY_DIR}/grouped/")
      get_filename_component(program ${unit} NAME_WE)
    else()
      get_filename_component(name ${unit} NAME_WE)
      set(program ${prefix}${name})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${unit})
      string(MAKE_C_IDENTIFIER ${rel} key)
      set(xol_program_of_${key} ${program} PARENT_SCOPE)
    endif()
    add_executable(${program} ${unit} $<TARGET_OBJECTS:${main}>)
    target_link_libraries(${program} PRIVATE ${arg_LINKS})
    if(pch)
      target_precompile_headers(${program} REUSE_FROM ${pch})
    endif()
  endforeach()
  foreach(src ${arg_SOURCES})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    string(MAKE_C_IDENTIFIER ${rel} key)
    if(DEFINED xol_unit_of_${key})
      get_filename_component(program ${xol_unit_of_${key}} NAME_WE)
      set(xol_program_of_${key} ${program} PARENT_SCOPE)
      set(xol_test_file_of_${key} ${rel} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Gives the test NAME of the test file SRC the file's path in XOL_TEST_FILE
# when its program holds other files too.
function(xol_test_file name src)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  string(MAKE_C_IDENTIFIER ${rel} key)
  if(DEFINED xol_test_file_of_${key})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "XOL_TEST_FILE=${rel}")
  endif()
endfunction()
