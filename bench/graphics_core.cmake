# Path fills and wide strokes into a 1920x1080 memory bitmap, against cairo without antialiasing.
cv_bench(graphics_core_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/graphics_core_bench.cpp
         LIBS cv_graphics PkgConfig::CAIRO)
