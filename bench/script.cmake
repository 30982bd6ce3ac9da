cv_bench(script_compare SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_compare.cpp LIBS cv_script)
cv_bench(script_builtin_calls SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_builtin_calls.cpp LIBS cv_script PkgConfig::FFI)
