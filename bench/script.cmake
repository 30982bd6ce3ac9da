cv_bench(script_compare SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_compare.cpp LIBS cv_script)
