# Repaint of many turned shapes against cairo drawing the same outlines.
cv_bench(shapes_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shapes_bench.cpp LIBS cv_shapes PkgConfig::CAIRO)
