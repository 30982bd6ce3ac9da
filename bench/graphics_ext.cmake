# Image drawing against pixman, label text speed.
cv_bench(graphics_ext_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/graphics_ext_bench.cpp
         LIBS cv_graphics PkgConfig::PIXMAN)
target_compile_definitions(graphics_ext_bench PRIVATE CV_FONT_DIR="${PROJECT_BINARY_DIR}/player")
# DrawChar against FreeType's monochrome rendering.
cv_bench(glyph_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/glyph_bench.cpp LIBS cv_graphics PkgConfig::FREETYPE)
target_compile_definitions(glyph_bench PRIVATE CV_FONT_DIR="${PROJECT_BINARY_DIR}/player")
