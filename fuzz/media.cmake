cv_fuzzer(media_inittable SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media_inittable.cpp LIBS cv_media)
cv_fuzzer(media_stub_headers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media_stub_headers.cpp LIBS cv_media)
cv_fuzzer(media_flic SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media_flic.cpp LIBS cv_media)
cv_fuzzer(media_gif SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media_gif.cpp LIBS cv_media)
