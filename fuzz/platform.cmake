# Readers of outside data in the platform layer's core: the scripted-input file.
cv_fuzzer(platform_events SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_events.cpp LIBS cv_platform)
