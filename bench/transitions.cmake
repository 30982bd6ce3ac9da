# The most expensive frame of each transition family at 800 x 600 against a plain copy of the frame.
cv_bench(transitions_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/transitions_bench.cpp LIBS cv_player)
