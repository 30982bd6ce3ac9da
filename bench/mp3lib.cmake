cv_bench(mp3_decode_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mp3_decode_bench.cpp LIBS auradec_core PkgConfig::MPG123)
