cv_fuzzer(media_inittable SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media_inittable.cpp LIBS cv_media)
