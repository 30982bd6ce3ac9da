# Full repaint of a page through the back buffer against a plain copy of the frame; one idle tick.
cv_bench(player_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/player_bench.cpp LIBS cv_player cv_titlewriter cv_demo_pictures)
