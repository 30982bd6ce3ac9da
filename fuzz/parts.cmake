# Shape parts built, drawn and hit-tested from arbitrary kinds, frames, parameters and angles.
cv_fuzzer(parts_draw SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/parts_draw.cpp LIBS cv_parts)
