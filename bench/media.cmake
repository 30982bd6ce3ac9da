# Animation readers against ffmpeg's FLIC decoder and giflib.
find_library(GIFLIB_LIBRARY gif)
if(GIFLIB_LIBRARY)
  cv_bench(media_anim_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media_anim_bench.cpp LIBS cv_media PkgConfig::FFMPEG ${GIFLIB_LIBRARY})
endif()
# Pictures decoded through the band path against libjpeg-turbo and libtiff; the masked draw of a
# cached picture against pixman.
cv_bench(media_pictures_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media_pictures_bench.cpp LIBS cv_media PkgConfig::TIFF PkgConfig::JPEG PkgConfig::PIXMAN)
# The Windows metafile player against libwmf's wmf2gd.
cv_bench(media_metafile_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media_metafile_bench.cpp LIBS cv_media)
