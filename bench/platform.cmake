# Blits of the GDI stand-in against pixman.
cv_bench(platform_blit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_blit.cpp LIBS cv_platform PkgConfig::PIXMAN)
# The media control interface: the mixer against its audio period, a movie against ffmpeg.
cv_bench(platform_mci_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_mci_bench.cpp LIBS cv_platform)
