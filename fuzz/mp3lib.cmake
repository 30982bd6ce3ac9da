cv_fuzzer(mp3_decode SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mp3_decode.cpp LIBS auradec_core)
