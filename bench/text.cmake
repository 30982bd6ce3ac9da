# The system font provider: its start-up scan against fc-list, its advance and kerning lookups
# against FreeType's own.
cv_bench(text_system_fonts_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_system_fonts_bench.cpp
         LIBS cv_text PkgConfig::FREETYPE)
# Text frame layout and drawing against Pango (and Pango + cairo), when Pango is there.
pkg_check_modules(PANGO IMPORTED_TARGET pangocairo pangoft2)
if(PANGO_FOUND)
  cv_bench(text_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_bench.cpp
           LIBS cv_text PkgConfig::PANGO PkgConfig::CAIRO)
  target_compile_definitions(text_bench PRIVATE CV_FONT_DIR="${PROJECT_BINARY_DIR}/player")
endif()
# Formulas laid out and drawn against plain runs of the same length through the same DrawChar.
cv_bench(text_formula_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_formula_bench.cpp LIBS cv_text)
target_compile_definitions(text_formula_bench PRIVATE CV_FONT_DIR="${PROJECT_BINARY_DIR}/player")
