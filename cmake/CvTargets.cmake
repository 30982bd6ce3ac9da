# Small helpers so every folder declares its targets the same way.

function(cv_subdir dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# cv_library(NAME SOURCES ... LIBS ...): the static library of one source folder.
# Headers are included by folder: #include "model/virlist.h".
function(cv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/include)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# cv_test(NAME SOURCES ... LIBS ...): one GoogleTest executable; each test case is a CTest test.
# Tests write their files under the build folder (GoogleTest's TempDir() reads TEST_TMPDIR), so
# two checkouts testing side by side never share a scratch file.
set(CV_TEST_TMPDIR "${PROJECT_BINARY_DIR}/testtmp")
file(MAKE_DIRECTORY "${CV_TEST_TMPDIR}")

function(cv_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    CV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CV_BINARY_DIR="${PROJECT_BINARY_DIR}"
    CV_TESTDATA_DIR="${CV_TESTDATA_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "CV_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      ENVIRONMENT_MODIFICATION "TEST_TMPDIR=set:${CV_TEST_TMPDIR}/")
endfunction()

# cv_fuzzer(NAME SOURCES ... LIBS ...): a libFuzzer target with its seed corpus in
# fuzz/corpus/NAME. Without CV_FUZZ it is built with a small driver that replays the
# corpus, and the replay is a CTest test, so every test build checks the seeds.
function(cv_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(CV_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(CV_TESTS)
      add_test(NAME fuzz_replay.${name}
        COMMAND ${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    endif()
  endif()
endfunction()

# cv_bench(NAME SOURCES ... LIBS ...): a Google Benchmark executable, run by scripts/bench.
function(cv_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    CV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CV_TESTDATA_DIR="${CV_TESTDATA_DIR}")
  set_property(GLOBAL APPEND PROPERTY CV_BENCHES ${name})
endfunction()
