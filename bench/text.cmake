# The system font provider: its start-up scan against fc-list, its advance and kerning lookups
# against FreeType's own.
cv_bench(text_system_fonts_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_system_fonts_bench.cpp
         LIBS cv_text PkgConfig::FREETYPE)
# Formulas laid out and drawn against plain runs of the same length through the same DrawChar.
cv_bench(text_formula_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_formula_bench.cpp LIBS cv_text)
target_compile_definitions(text_formula_bench PRIVATE CV_FONT_DIR="${PROJECT_BINARY_DIR}/player")
