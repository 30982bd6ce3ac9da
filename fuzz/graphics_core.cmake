# Paths of outside origin (title shapes, imported pictures) through the rasterizer: fills,
# strokes, clip paths and mapped copies of arbitrary points, types and pen values.
cv_fuzzer(graphics_core_paths SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/graphics_core_paths.cpp LIBS cv_graphics)
