# Blits of the GDI stand-in against pixman.
cv_bench(platform_blit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_blit.cpp LIBS cv_platform PkgConfig::PIXMAN)
