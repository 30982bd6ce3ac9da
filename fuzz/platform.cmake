# Title texts for the display: code-page conversion, menu texts, filter lists.
cv_fuzzer(platform_texts SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_texts.cpp LIBS cv_platform PkgConfig::ICU)
cv_fuzzer(platform_midi_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_midi_file.cpp LIBS cv_platform)
cv_fuzzer(platform_movie SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_movie.cpp LIBS cv_platform)
