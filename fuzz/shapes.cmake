# Reader of stored drawing objects and fills.
cv_fuzzer(shapes_read SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/shapes_read.cpp LIBS cv_shapes)
