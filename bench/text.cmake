# The system font provider: its start-up scan against fc-list, its advance and kerning lookups
# against FreeType's own.
cv_bench(text_system_fonts_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_system_fonts_bench.cpp
         LIBS cv_text PkgConfig::FREETYPE)
