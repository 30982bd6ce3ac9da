cv_fuzzer(script_run SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_run.cpp LIBS cv_script)
cv_fuzzer(script_files SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_files.cpp LIBS cv_script)
