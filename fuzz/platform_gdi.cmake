# Readers of outside data in the platform layer: the paths that titles name.
cv_fuzzer(platform_paths SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_paths.cpp LIBS cv_platform)
