# Shape parts drawn and click-tested against cairo filling, stroking and asking the same paths.
cv_bench(parts_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/parts_bench.cpp LIBS cv_parts cv_shapes PkgConfig::CAIRO)
