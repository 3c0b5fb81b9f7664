# Helpers shared by every room of the tree.

# Warnings as errors for the project's own code.
function(ro730_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
endfunction()

# ro730_test(<name> SOURCES <files...> [LIBS <targets...>] [GUI] [LABELS <labels...>])
# One GoogleTest program, registered with CTest as one test. GUI tests run under the offscreen platform.
function(ro730_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  ro730_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  # The scratch folder exists before the test runs, also in a fresh build folder.
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/testtmp/${name}")
  set(env "RO730_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp/${name}"
          "RO730_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots")
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(RO730_ASAN)
    list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp")
  endif()
  if(RO730_TSAN)
    list(APPEND env "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# ro730_bench(<name> SOURCES <files...> [LIBS <targets...>])
function(ro730_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  ro730_warnings(${name})
endfunction()
